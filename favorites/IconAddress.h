#pragma once
// Where a site's icon comes from: the host key of a page address, the icon
// address a page names made absolute, and which addresses the loader may
// fetch at all.
#include <QString>

namespace velm::favorites {

// The host of an address as the icon store keys it: after the first "://"
// (at most 1000 characters), leading "/" skipped, at most 100 characters, cut
// at "/", ":", "?" and "#", trimmed, lower-cased. Empty when there is none.
QString DomainOfAddress(const QString& address);
// The icon address `href` named by the page `key` (the page address cut to
// 100 characters), made absolute against it; empty when the key gives no base.
QString AbsoluteIconAddress(const QString& key, const QString& href);
// Whether the loader may fetch the address: http or https with a host, and
// not the program's internal host.
bool FetchableIconAddress(const QString& address);
// Whether a page address is one whose site icon may be fetched.
bool SiteOfAddressFetchable(const QString& address);

inline constexpr int kIconKeyLength = 100;
inline constexpr int kIconAddressLength = 200;

}  // namespace velm::favorites
