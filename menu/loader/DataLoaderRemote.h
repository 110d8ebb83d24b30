// The base of the two network sources: the loader's transfer client, created
// on its first transfer and given the options' settings before each one, and
// its cancellation when the loader is released while a transfer runs.
#pragma once

#include <memory>

#include "menu/loader/DataLoader.h"
#include "platform/net/url_transfer.h"

class cDataLoaderRemote : public cDataLoader {
 protected:
  cDataLoaderRemote(TDataLoaderTypes type, platform::TransferProtocol protocol)
      : cDataLoader(type), FProtocol(protocol) {}

  // The client, set up for a transfer of at most fetchLimit() bytes, or of
  // at most maxBytes.
  platform::UrlTransfer& client();
  platform::UrlTransfer& client(int64_t maxBytes);
  void doCancel() override;
  // The loader was released during one of its operations.
  bool cancelled() const { return FCancelled; }

 private:
  platform::TransferProtocol FProtocol;
  std::unique_ptr<platform::UrlTransfer> FClient;
  bool FCancelled = false;
};
