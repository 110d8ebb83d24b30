#include "menu/loader/DataLoaderRemote.h"

platform::UrlTransfer& cDataLoaderRemote::client() {
  if (FClient == nullptr) {
    FClient = std::make_unique<platform::UrlTransfer>(FProtocol);
    if (FCancelled) FClient->Cancel();
  }
  FClient->SetSettings(cDataLoaderOptions::getInstance().transferSettings());
  return *FClient;
}

void cDataLoaderRemote::doCancel() {
  FCancelled = true;
  if (FClient != nullptr) FClient->Cancel();
}
