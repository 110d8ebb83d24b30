/*
 * Creates the transfer client on first use and reapplies the options' settings, with a byte limit,
 * before every use. A cancellation is remembered, so a client created after doCancel starts out
 * cancelled.
 */
#include "menu/loader/DataLoaderRemote.h"

platform::UrlTransfer& cDataLoaderRemote::client() { return client(fetchLimit()); }

platform::UrlTransfer& cDataLoaderRemote::client(int64_t maxBytes) {
  if (FClient == nullptr) {
    FClient = std::make_unique<platform::UrlTransfer>(FProtocol);
    if (FCancelled) FClient->Cancel();
  }
  platform::TransferSettings settings = cDataLoaderOptions::getInstance().transferSettings();
  settings.max_bytes = maxBytes;
  FClient->SetSettings(settings);
  return *FClient;
}

void cDataLoaderRemote::doCancel() {
  FCancelled = true;
  if (FClient != nullptr) FClient->Cancel();
}
