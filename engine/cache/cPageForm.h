// A decoded form of a cached page's bytes (engine/cache/cCacheSeite.h).
#pragma once

// A decoded form of a page's bytes, kept with the page by the layer that
// reads it (the B-tree keeps a page's checked entries), so that it decodes a
// page once and not on every use.
class cPageForm {
 public:
  virtual ~cPageForm() = default;
};
