// The loaders of the menu in their start-up order: the cached local folder,
// the direct local folder, HTTPS and FTP. With this order the current loader
// is the one of the configured kind ("fileSystem": local, ftp, else HTTPS).
// The menu's start-up registers its install-check prototypes between HTTPS
// and FTP; that does not change which loader becomes current.
#pragma once

void registerStandardDataLoaders();
