#pragma once
// The desktop's mail program, reached through "mailto:" addresses.
//
// Starting the desktop's opener tells nothing: it starts whether or not a
// program answers "mailto:" and fails later, out of sight. So the desktop's
// default handler of the scheme is asked first (xdg-mime); when it names
// none, nothing is started and the caller says so.
#include <QString>

namespace velm::desktop {

class Mail {
 public:
  virtual ~Mail() = default;
  // Whether a program answers "mailto:" on this desktop. True when the
  // desktop cannot tell (no xdg-mime, or it failed): the opener decides then.
  virtual bool HasProgram();
  // Hands the address to that program; false when none answers or it could
  // not be started.
  virtual bool Open(const QString& mailto);
  // Hands the address to the desktop's opener without asking first (for a
  // caller that has asked HasProgram for a batch of addresses).
  virtual bool Start(const QString& mailto);

  // The desktop the program uses; a test puts a fake in its place (null
  // gives the real one back). The caller keeps the fake alive meanwhile.
  static Mail& Current();
  static void Replace(Mail* mail);

  // How long the desktop's answer is waited for: xdg-mime is a small script;
  // a desktop that takes longer is not waited for. Tests set their own limit,
  // so that a busy machine's slow start of the tool decides nothing.
  static constexpr int kQueryMs = 5000;
  static void SetQueryLimit(int ms);
};

// The address without its "attach" and "attachment" fields (in any case,
// percent-encoded or not), which would have the mail program attach a local
// file; the other fields stay as they were. Start hands over only this.
QString WithoutAttachments(const QString& mailto);

// What the commands say when no mail program answers.
QString NoMailProgramText();

}  // namespace velm::desktop
