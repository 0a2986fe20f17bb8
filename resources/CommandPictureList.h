#pragma once
// What each of the 128 numbered command pictures shows (pictures/commands16.png
// and commands24.png, drawn by tools/DrawCommandPictures.cpp from this list).
// The actions name their picture by number; this list says what that number
// looks like, so a command and its picture can be checked against each other.

namespace velm {

enum class PictureGlyph {
  None, ArrowLeft, ArrowRight, ArrowUp, ArrowDown, Go, Refresh, Stop, Home, Star, Folder, Page, Gear, Search,
  SearchText, Printer, Mail, Lock, Key, Plus, Minus, Check, Cross, Warning, Globe, Clock, User, Trash, Disk,
  Window, Windows, Tabs, Panel, Picture, Spider, Info, Question, Link, List, Advert, Phone, Scissors, Copy,
  Clipboard, TableColumn, TableRow, PeelPage, PeelPages, Funnel, Cookie, Tray, Film, Speaker, Media, Record, Pencil,
  Eraser,
};

// A small mark in the lower right corner.
enum class PictureBadge { None, Off, Ask, Block, Add, Go, Like, Check };

struct CommandPicture {
  PictureGlyph glyph = PictureGlyph::None;
  PictureBadge badge = PictureBadge::None;
  friend bool operator==(const CommandPicture&, const CommandPicture&) = default;
};

inline constexpr int kCommandPictureCount = 128;

// The picture of number `index`; an empty picture outside 0..127.
CommandPicture CommandPictureAt(int index);

// A short name of a picture for messages ("Page+Off").
const char* PictureGlyphName(PictureGlyph glyph);

}  // namespace velm
