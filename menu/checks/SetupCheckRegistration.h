// Registers one prototype of every install-check kind in the master list, in
// the start-up order: maker folder, link, OR list, administrator,
// version/date, write rights, file existence, ini entry. A kind registered
// again replaces its earlier prototype in place.
#pragma once

void registerStandardCheckKinds();
