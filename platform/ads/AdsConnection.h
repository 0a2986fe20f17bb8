#pragma once
// The connection: a folder of table files (one file per table), or an alias.
//
// An alias here is a name listed in the alias file (an INI file, by default
// "aliases.ini" in the program's folder, group [Aliases], one line
// name=folder; a relative folder counts from the program's folder). AdminVelm
// connects through "ZEDiruZuz" this way when started with "net".
//
//   TAdsConnection conn;
//   conn.SetConnectPath(velm::DataFolder());   // or conn.SetAliasName("ZEDiruZuz")
//   conn.Connect();                             // throws EADSDatabaseError when the folder is missing
//
// Disconnect closes every table and query of the connection. There is no
// server: AdsServerTypes and LoginPrompt are kept for callers and change nothing.
#include "platform/ads/AdsSettings.h"
#include <QString>
#include <vector>

class TDataSet;

class TAdsConnection {
 public:
  TAdsConnection() = default;
  ~TAdsConnection();
  TAdsConnection(const TAdsConnection&) = delete;
  TAdsConnection& operator=(const TAdsConnection&) = delete;

  QString Name;
  QString ConnectPath() const { return connectPath_; }
  void SetConnectPath(const QString& path);   // changing it disconnects
  QString AliasName() const { return aliasName_; }
  void SetAliasName(const QString& alias);    // changing it disconnects
  TAdsServerTypes AdsServerTypes = stADS_LOCAL;
  bool LoginPrompt = false;

  void Connect();
  void Disconnect();
  bool Connected() const { return connected_; }
  void SetConnected(bool on) { on ? Connect() : Disconnect(); }
  bool IsConnected() const { return connected_; }
  // The folder of the tables while connected.
  QString Folder() const { return folder_; }

  // The alias file; empty = "<program folder>/aliases.ini".
  static void SetAliasFile(const QString& path);
  static QString AliasFile();
  static QString ResolveAlias(const QString& alias);   // empty when unknown

  // Tables and queries register themselves so Disconnect can close them.
  void Register(TDataSet* ds);
  void Unregister(TDataSet* ds);

 private:
  QString connectPath_, aliasName_, folder_;
  bool connected_ = false;
  std::vector<TDataSet*> dataSets_;
};
