#pragma once
// The frames between the program and its ODBC helper (VelmOdbc): each is a
// 32-bit big-endian length and a QDataStream of the message. A request is
// (command, arguments); an answer is (ok, error text, data).
//
// The helper runs the data sources' drivers in a process of its own: a
// driver may bring its own SQLite library, whose symbols must not meet the
// table layer's SQLCipher in one process, and a failing driver cannot take
// the program down with it.
#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>
#include <QVariantList>

namespace velm::research::odbc {

struct Request {
  QString command;  // sources, connect, tables, columns, rows, insert, insert_rows
  QVariantList args;
};

struct Answer {
  bool ok = false;
  QString error;
  QVariantList data;
};

inline QByteArray Frame(const QByteArray& body) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s << quint32(body.size());
  out += body;
  return out;
}

template <typename... T>
QByteArray Pack(const T&... parts) {
  QByteArray body;
  QDataStream s(&body, QIODevice::WriteOnly);
  s.setVersion(QDataStream::Qt_6_0);
  (s << ... << parts);
  return Frame(body);
}

// Takes one whole frame's body off the front of `buffer`; false when the
// buffer does not hold one yet.
inline bool TakeFrame(QByteArray& buffer, QByteArray& body) {
  if (buffer.size() < 4) return false;
  QDataStream s(buffer.left(4));
  quint32 length = 0;
  s >> length;
  if (quint32(buffer.size() - 4) < length) return false;
  body = buffer.mid(4, length);
  buffer.remove(0, 4 + length);
  return true;
}

}  // namespace velm::research::odbc
