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
  // caller that has asked HasProgram for a batch of addresses); false for
  // what is not a "mailto:" address.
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

// Whether a mail program could find an "attach", "attachment" or "insert"
// field in `text` (which would have it attach or insert a local file): after
// any number of percent-decodings, with fields ending at "&", "?" or ";", the
// field's name compared in any case, trimmed ("+" counts as a blank), without
// control or invisible characters.
// Text that still decodes to something new after a few dozen rounds counts
// as carrying one.
bool CarriesAttachment(const QString& text);

// The address without its parts that carry an attachment: the recipients
// before "?", or a whole field, go when they carry one, however it is written
// or hidden in a value; the other parts stay as they were. Blanks before the
// address go too. Start hands over only this.
QString WithoutAttachments(const QString& mailto);

// What the commands say when no mail program answers.
QString NoMailProgramText();

}  // namespace velm::desktop
