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
#include <QStringEncoder>
#include <QVariantList>
#include <QtEndian>

#include <vector>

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

// A frame of `parts`; `room` is about the size of their data, taken at once
// so that a large frame is not grown step by step.
template <typename... T>
QByteArray PackWithRoom(qsizetype room, const T&... parts) {
  // Written behind room for the length, which is filled in last: a batch's
  // rows are not copied once more into a frame.
  QByteArray out;
  out.reserve(4 + room);
  out.resize(4, '\0');
  {
    QDataStream s(&out, QIODevice::WriteOnly | QIODevice::Append);
    s.setVersion(QDataStream::Qt_6_0);
    (s << ... << parts);
  }
  qToBigEndian(quint32(out.size() - 4), out.data());
  return out;
}

template <typename... T>
QByteArray Pack(const T&... parts) {
  return PackWithRoom(0, parts...);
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

// Appends one value (text, or null) to the rows of a batch.
inline void AppendValue(QByteArray& rows, const QVariant& value) {
  char length[4];
  if (!value.isValid() || value.isNull()) {
    qToBigEndian(qint32(-1), length);
    rows.append(length, 4);
    return;
  }
  // Encoded in place: no text of its own per value.
  const QString text = value.toString();
  const qsizetype at = rows.size();
  rows.resize(at + 4 + text.size() * 3);
  QStringEncoder utf8(QStringEncoder::Utf8);
  char* end = utf8.appendToBuffer(rows.data() + at + 4, text);
  const qsizetype size = end - (rows.data() + at + 4);
  qToBigEndian(qint32(size), rows.data() + at);
  rows.resize(at + 4 + size);
}

struct Value {
  const char* data = nullptr;  // null for a null value
  qint32 size = 0;
};

// The values of the rows of a batch, in order; false when the bytes are not
// `count` values.
inline bool SplitValues(const QByteArray& rows, qsizetype count, std::vector<Value>& values) {
  values.clear();
  qsizetype at = 0;
  while (at < rows.size()) {
    if (qsizetype(values.size()) == count || rows.size() - at < 4) return false;
    const qint32 size = qFromBigEndian<qint32>(rows.constData() + at);
    at += 4;
    if (size == -1) {
      values.push_back({});
      continue;
    }
    if (size < 0 || rows.size() - at < size) return false;
    values.push_back({rows.constData() + at, size});
    at += size;
  }
  return qsizetype(values.size()) == count;
}

}  // namespace velm::research::odbc
