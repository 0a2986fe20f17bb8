#include "resources/CommandPictureList.h"

#include <array>
#include <cstddef>

namespace velm {

namespace {

using G = PictureGlyph;
using B = PictureBadge;

struct Entry {
  int index;
  CommandPicture picture;
};

// Numbers not listed stay empty. The comments name the commands that use a number.
constexpr Entry kEntries[] = {
    {0, {G::Go}},                      // Go; favourites: open
    {1, {G::ArrowLeft}},               // Back
    {2, {G::ArrowRight}},              // Forward
    {3, {G::Home}},                    // Home
    {4, {G::Refresh}},                 // Refresh
    {5, {G::Stop}},                    // Stop; spider: stop
    {6, {G::Star}},                    // Favorites panel; settings: favourites
    {7, {G::Page, B::Off}},            // Close Page; spider: delete result page
    {8, {G::Page}},                    // New Page, Page manager
    {9, {G::Search}},                  // Search panel
    {10, {G::Gear}},                   // settings: general
    {11, {G::Search}},                 // favourites: search
    {12, {G::Spider}},                 // Spider panel
    {14, {G::Lock}},                   // settings: security
    {16, {G::Key, B::Block}},          // Make private (red key)
    {17, {G::Key, B::Check}},          // Make public (green key)
    {19, {G::Globe}},                  // settings: default browser
    {20, {G::Clock}},                  // settings: browser events
    {21, {G::User}},                   // settings: sessions
    {22, {G::Trash}},                  // favourites: delete
    {23, {G::Disk}},                   // favourites: save
    {24, {G::Phone}},                  // PhoneDisc panel
    {25, {G::Tabs}},                   // settings: tabs; favourites: open in new page
    {28, {G::Info}},                   // favourites: link properties
    {29, {G::Page, B::Add}},           // spider: add result page
    {30, {G::Link}},                   // settings: links
    {36, {G::Key, B::Ask}},            // Make protected (yellow key)
    {37, {G::Scissors}},               // Cut
    {38, {G::Copy}},                   // Copy
    {39, {G::Clipboard}},              // Paste
    {40, {G::Windows, B::Go}},         // Launch all links (also from the clipboard)
    {41, {G::Link, B::Go}},            // Launch selected links
    {42, {G::TableColumn}},            // Launch column links
    {43, {G::TableRow}},               // Launch row links
    {44, {G::Link, B::Like}},          // Launch links like selected / like this
    {45, {G::Printer}},                // Print
    {46, {G::Panel}},                  // Advanced panel shown
    {49, {G::Picture, B::Off}},        // Graphics off
    {50, {G::Picture}},                // Graphics on
    {51, {G::PeelPage}},               // Peel
    {52, {G::PeelPages}},              // Peel all
    {53, {G::Refresh, B::Go}},         // Peel & Iterate; auto-refresh
    {54, {G::List, B::Block}},         // Edit URL exclusions
    {55, {G::Link, B::Block}},         // Exclude link / selected URL
    {56, {G::Funnel}},                 // URL exclusions on/off
    {57, {G::Star, B::Add}},           // favourites: add
    {58, {G::Folder, B::Go}},          // favourites: load from file
    {59, {G::Spider, B::Go}},          // Run spider
    {60, {G::Page, B::Go}},            // spider: one page
    {61, {G::Record}},                 // Start capture session
    {62, {G::Record, B::Off}},         // Stop capture session
    {63, {G::Pencil}},                 // spider: rename result page; edit targets, expression, criteria
    {64, {G::Eraser}},                 // spider: clear result page
    {66, {G::List, B::Go}},            // spider: get all results
    {67, {G::Mail, B::Block}},         // spider: e-mail exclusions
    {65, {G::Key}},                    // log-in link; Login page Wizard
    {69, {G::Cookie}},                 // Cookies on
    {70, {G::Cookie, B::Ask}},         // Cookies on prompt
    {71, {G::Cookie, B::Off}},         // Cookies off
    {72, {G::Folder, B::Add}},         // favourites: new folder
    {73, {G::Picture, B::Off}},        // Graphics for new pages off
    {74, {G::Picture}},                // Graphics for new pages on
    {75, {G::Spider, B::Off}},         // Graphics for spider pages off
    {76, {G::Spider}},                 // Graphics for spider pages on; settings: spiders
    {79, {G::Window, B::Check}},       // favourite's pop-ups: a requested one
    {80, {G::Windows}},                // favourite's pop-ups: in new pages
    {82, {G::Gear}},                   // the system's browser settings
    {84, {G::Windows}},                // Popups; settings: pop-ups
    {85, {G::Window, B::Off}},         // Popups disabled
    {87, {G::Globe}},                  // Homepage
    {90, {G::Folder}},                 // favourites menu: folder
    {91, {G::Page}},                   // favourites menu: link
    {93, {G::Tray}},                   // Minimize to tray
    {99, {G::Panel, B::Off}},          // Advanced panel hidden
    {100, {G::Media, B::Off}},         // video off, sound off
    {101, {G::Speaker}},               // video off, sound on
    {102, {G::Film}},                  // video on, sound off
    {103, {G::Media}},                 // video on, sound on
    {105, {G::Go, B::Add}},            // Go - new page
    {110, {G::SearchText}},            // Keensight
    {111, {G::Window, B::Ask}},        // pop-ups with a prompt
    {112, {G::Windows, B::Block}},     // pop-ups blocked
    {113, {G::Tabs, B::Ask}},          // pop-ups in a new page with a prompt
    {116, {G::Tabs}},                  // pop-ups in a new page
    {117, {G::Window}},                // pop-ups normal
    {124, {G::Advert, B::Block}},      // advertisements blocked; settings: content filtering
    {125, {G::Check}},                 // page without script errors
    {126, {G::Lock}},                  // secure page
    {127, {G::Warning}},               // script error on the page
};

constexpr std::array<CommandPicture, kCommandPictureCount> BuildList() {
  std::array<CommandPicture, kCommandPictureCount> list{};
  for (const Entry& e : kEntries) list[static_cast<std::size_t>(e.index)] = e.picture;
  return list;
}

constexpr std::array<CommandPicture, kCommandPictureCount> kList = BuildList();

}  // namespace

CommandPicture CommandPictureAt(int index) {
  if (index < 0 || index >= kCommandPictureCount) return {};
  return kList[static_cast<std::size_t>(index)];
}

const char* PictureGlyphName(PictureGlyph glyph) {
  static constexpr const char* kNames[] = {
      "None", "ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Go", "Refresh", "Stop", "Home", "Star", "Folder",
      "Page", "Gear", "Search", "SearchText", "Printer", "Mail", "Lock", "Key", "Plus", "Minus", "Check", "Cross",
      "Warning", "Globe", "Clock", "User", "Trash", "Disk", "Window", "Windows", "Tabs", "Panel", "Picture", "Spider",
      "Info", "Question", "Link", "List", "Advert", "Phone", "Scissors", "Copy", "Clipboard", "TableColumn",
      "TableRow", "PeelPage", "PeelPages", "Funnel", "Cookie", "Tray", "Film", "Speaker", "Media", "Record",
      "Pencil", "Eraser"};
  const auto i = static_cast<std::size_t>(glyph);
  return i < sizeof kNames / sizeof kNames[0] ? kNames[i] : "?";
}

}  // namespace velm
