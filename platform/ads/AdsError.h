#pragma once
// Errors of the table engine layer. Every failure of an engine call, a table,
// a query or a field is thrown as EADSDatabaseError (a std::runtime_error)
// whose message names the table or file concerned. EAbort is the silent
// exception that Abort() throws from an event handler (BeforeDelete, BeforePost)
// to stop the operation; user-interface code swallows it.
//
//   try { tbl.Open(); } catch (const EADSDatabaseError& e) { log(e.ClassName(), e.what()); }
#include <QString>
#include <stdexcept>

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const QString& message)
      : std::runtime_error(message.toStdString()) {}
  virtual const char* ClassName() const { return "EDatabaseError"; }
  QString Message() const { return QString::fromStdString(what()); }
};

// ACEErrorCode keeps the engine's own result code (an SQLite code here, or one
// of the velm::ads::kErr… codes below) for callers that tell errors apart.
class EADSDatabaseError : public EDatabaseError {
 public:
  EADSDatabaseError(const QString& message, int aceErrorCode = 0)
      : EDatabaseError(message), ACEErrorCode(aceErrorCode) {}
  const char* ClassName() const override { return "EADSDatabaseError"; }
  int ACEErrorCode;
};

class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
  const char* ClassName() const { return "EAbort"; }
};

// Stops the running data-set operation from inside an event handler.
[[noreturn]] inline void Abort() { throw EAbort(); }

namespace velm::ads {
// Layer-level error codes (above SQLite's own range).
enum : int {
  kErrTableNotFound = 7008,   // table file missing
  kErrWrongKey = 7009,        // wrong password or damaged file
  kErrLocked = 7010,          // in use by another program (exclusive/pack)
  kErrNotReadable = 7011,     // encrypted table whose password is not given yet
  kErrBadFilter = 7012,       // filter expression outside the grammar
  kErrBadSql = 7013,          // statement the layer refuses
  kErrFieldNotFound = 7014,
  kErrState = 7015,           // operation not allowed in the data set's state
  kErrNotConnected = 7016,
  kErrBadDefinition = 7017,   // field list, index key
  kErrNoWriteAccess = 7018,   // this account cannot write the table or its folder
};
}  // namespace velm::ads
