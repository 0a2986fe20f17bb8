#pragma once
// One instance per user: the first process listens on a local socket, a later
// one hands its messages to it and ends.
//
// The socket lives in a folder only the user can enter ($XDG_RUNTIME_DIR, or a
// private folder under the temporary folder), the socket file is owner-only,
// and both ends check the other's user id with SO_PEERCRED: only the same
// user's processes can hand anything over, and a process never hands its
// command line to a socket another user put in its place.
//
// Wire format, both directions: message number (uint32, big-endian), length
// (uint32, big-endian), then that many bytes. The receiver answers each
// message with an empty message of the same number once its handler ran, so
// a sender can wait as it would for a sent window message.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

namespace velm::ipc {

// Message numbers.
inline constexpr quint32 CD_COMMANDLINE = 20100;  // a second start's whole command line
inline constexpr quint32 WM_OPENCMDLINE = 1069;   // a command line for the message form
inline constexpr quint32 WM_SHOWMAIN = 1070;      // show and restore the main window
inline constexpr quint32 WWW_OPENURL = 20101;     // a remote-open request (macro text)

// How long a sender waits on a listener that is stopped before giving up.
inline constexpr int kStoppedPeerMs = 2000;
// A listener that took its name this long ago has ended its start; from then
// on it answers at once unless it hangs, and a sender waits kHungPeerMs.
inline constexpr int kStartedPeerMs = 60000;
inline constexpr int kHungPeerMs = 10000;

// The largest message accepted; a longer one drops the connection. Twice
// what the system lets a whole command line be, so any one fits.
inline constexpr quint32 kMaxMessageBytes = 4 * 1024 * 1024;

// The folder of the program's sockets for this user, created owner-only when
// missing; empty when no safe folder can be had (one owned by another user,
// open to others, or a symbolic link).
QString SocketFolder();
// The folder made under the temporary folder when $XDG_RUNTIME_DIR is no use.
QString OwnSocketFolder();
// Full path of the socket named `name` in SocketFolder(); empty without one.
QString SocketPath(const QString& name);

// Whether a process holds the first-instance lock of `name` (it may not
// listen yet while it starts).
bool InstanceLockHeld(const QString& name);

// User id of the process at the other end of a connected local socket; -1 when unknown.
long PeerUid(int socketDescriptor);

// Takes the first whole message (number, length, bytes) off the front of
// what a peer sent. TooLong: the length is over kMaxMessageBytes (the
// connection is dropped).
enum class TakeResult { Message, Incomplete, TooLong };
TakeResult TakeMessage(QByteArray& buffer, quint32* number, QByteArray* data);

// The first instance's end.
class SingleInstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstanceServer(QObject* parent = nullptr);
  ~SingleInstanceServer() override;

  // The only user whose processes are heard (the running user by default).
  void setTrustedUid(uid_t uid) { trustedUid_ = uid; }
  // Takes the first-instance lock of `name` and listens there; a socket file
  // left by a process that died is replaced. Needs the application object.
  // False when another instance holds the lock (anotherInstance()) or no
  // safe folder exists; errorString() tells why.
  bool listen(const QString& name);
  void close();
  bool isListening() const;
  QString errorString() const { return error_; }
  // The folder the last listen() used or refused.
  QString folder() const { return folder_; }
  bool anotherInstance() const { return another_; }
  QString fullPath() const;

  // Messages refused because the peer was another user (for the record).
  int refusedCount() const { return refused_; }

 signals:
  // One message from a trusted peer. Handlers run before the answer is sent.
  void messageReceived(quint32 number, const QByteArray& data);
  void peerRefused(long uid);

 private:
  void onNewConnection();
  void onReadyRead(QLocalSocket* socket);

  QLocalServer* server_ = nullptr;
  int lockFd_ = -1;  // the lock that marks the first instance, held while listening
  uid_t trustedUid_;
  QString error_;
  QString folder_;
  int refused_ = 0;
  bool another_ = false;
};

// The second instance's end: plain blocking socket calls, usable before the
// application object exists.
class SingleInstanceClient {
 public:
  SingleInstanceClient();
  void setTrustedUid(uid_t uid) { trustedUid_ = uid; }

  enum class Result { Delivered, NoInstance, Untrusted, Stopped, Hung, Failed, TooLong };
  // Connects to the instance listening under `name`, sends one message and
  // waits up to `timeoutMs` for its answer. NoInstance when nobody listens;
  // Untrusted when the listener belongs to another user (nothing is sent);
  // Stopped when the listening process is stopped (or gone) for
  // kStoppedPeerMs: a busy instance is waited for, a stopped one never answers;
  // Hung when an instance past its start (kStartedPeerMs) has not answered
  // within kHungPeerMs; TooLong (nothing sent) when `data` is over
  // kMaxMessageBytes.
  Result send(const QString& name, quint32 number, const QByteArray& data, int timeoutMs = 30000);
  // Whether a trusted instance listens under `name`.
  bool instanceRunning(const QString& name);

 private:
  uid_t trustedUid_;
};

// Frames one message.
QByteArray EncodeMessage(quint32 number, const QByteArray& data);

}  // namespace velm::ipc
