// Helpers of the forms for screen resolutions and page controls.
#pragma once

#include <cstdint>

#include "core/text/text.h"
#include "platform/qt/image_list.h"

class QObject;

// Rebuilds an image list for a resolution. When the list already has a
// 96-DPI master copy or PPI is not 96: the first time the list's images are
// copied into a master copy owned by the list; when the wanted width
// (master width * PPI / 96) differs from the list's, the list is rebuilt
// from the master: each image drawn at the new square size, stretched
// smoothly (drawn as it is when the size equals the master's).
void ScaleImageListForPPI(platform::qt::TImageList* ImageList, int32_t PPI);

// The face name of the system's caption font.
String CaptionFontName();

// Posts the tab-change message (10240) with the tab index to a page control.
void PostTabChange(QObject* PageControl, int32_t TabIndex);
