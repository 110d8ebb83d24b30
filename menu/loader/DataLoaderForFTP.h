// The FTP source: fetches the files of the program folder from the download
// server's FTP account into the run cache, each at most once per run.
//
// One login per loader (needConnection): the client logs in with the options'
// account, asks FEAT (MLSD is used when the server offers MLST, names are
// UTF-8 when it offers UTF8, else Windows-1252) and enters the remote folder,
// whose listing it reads. A name "\Setup\Data\X.ZIP" then walks the folders:
// each part is looked up in the listing of the folder before it without
// regard to case and addressed as listed; each folder is listed once per run;
// the file is retrieved under its listed name. A folder or file that the
// listing does not hold is an error naming it.
//
// needConnection shows its errors in a message box captioned
// "cDataLoaderForFTP.needConnection" (class name and message; for a listing
// that cannot be read also the listing, "details=" and "usedMLS="), raises
// them again, and is tried again by the next request. The password is never
// part of it.
#pragma once

#include <memory>

#include "menu/loader/DataLoaderFileStruct.h"
#include "menu/loader/DataLoaderRemote.h"

class cDataLoaderForFTP : public cDataLoaderRemote {
 public:
  cDataLoaderForFTP() : cDataLoaderRemote(dltFTP, platform::TransferProtocol::kFtp) {}

  // Logs in and reads the remote folder's listing, once per loader.
  void needConnection();

  cDataLoadersDirs& dirs() { return FDirs; }

 protected:
  String doGetLocalFile(const String& relativeName) override;
  cDataLoader* doClone() const override { return new cDataLoaderForFTP(); }

 private:
  void connect();
  // Makes the listing of the folder path (relative to the remote folder,
  // parts separated by "\") current, reading each listing on the way once.
  void walkTo(const String& folderPath);
  // Reads the current listing from the server unless it was read.
  void readCurrentListing();
  // The URL of the remote folder, ending with "/".
  std::string remoteFolderUrl() const;
  // A name as the server's bytes, and back.
  std::string serverBytes(const String& name) const;
  String serverName(const std::string& bytes) const;

  cDataLoadersDirs FDirs;
  cDataLoaderFiles* FCurFiles = nullptr;  // not owned
  std::string FCurUrl;                    // the URL of FCurFiles' folder
  bool FConnected = false;
  bool FUtf8 = false;
  bool FUseMLSD = false;
  std::string FLastListing;
};
