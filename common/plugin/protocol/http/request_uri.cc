#include "common/plugin/protocol/http/request_uri.h"

#include <algorithm>

#include "common/base/format.h"
#include "common/base/status_macros.h"

namespace protocol::http {
namespace {

enum class Mode { kPath, kHost, kZone, kUserPassword };

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int Unhex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Alphanumerics and "-_.~" never need escaping. Host and zone also keep sub-delimiters, ':',
// brackets, '<', '>' and '"'. Of the reserved "$&+,/:;=?@", a path escapes only '?', and user or
// password only '@', '/', '?' and ':'. Every other byte is escaped, including every byte of 0x80
// or above.
bool ShouldEscape(unsigned char c, Mode mode) {
  if (IsAlnum(c)) return false;
  if (mode == Mode::kHost || mode == Mode::kZone) {
    if (std::string_view("!$&'()*+,;=:[]<>\"").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  if (c == '-' || c == '_' || c == '.' || c == '~') return false;
  if (std::string_view("$&+,/:;=?@").find(static_cast<char>(c)) != std::string_view::npos) {
    if (mode == Mode::kPath) return c == '?';
    if (mode == Mode::kUserPassword) return c == '@' || c == '/' || c == '?' || c == ':';
  }
  return true;
}

base::Error EscapeError(std::string_view s) {
  return base::NewError("invalid URL escape " + base::Quote(s));
}

base::Result<std::string> Unescape(std::string_view s, Mode mode) {
  // The first pass validates every escape and, for host and zone, every plain ASCII byte. That
  // lets the decoding pass below read s[i + 1] and s[i + 2] without bounds checks.
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    if (c == '%') {
      // A '%' needs two more bytes, both hex, so "%4" at the end or "%zz" fails; the error quotes
      // up to three bytes from the '%'.
      if (i + 2 >= s.size() || !IsHex(s[i + 1]) || !IsHex(s[i + 2])) {
        return EscapeError(s.substr(i, 3));
      }
      const std::string_view code = s.substr(i, 3);
      // A host may only escape non-ASCII bytes, and a zone only bytes it
      // could hold as they are; "%25" (a percent sign) is always allowed.
      if (mode == Mode::kHost && Unhex(s[i + 1]) < 8 && code != "%25") return EscapeError(code);
      if (mode == Mode::kZone) {
        const unsigned char v = static_cast<unsigned char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2]));
        // A zone escape must decode to a space or to a byte a host could hold unescaped; "%25"
        // passes regardless.
        if (code != "%25" && v != ' ' && ShouldEscape(v, Mode::kHost)) return EscapeError(code);
      }
      i += 3;
      continue;
    }
    if ((mode == Mode::kHost || mode == Mode::kZone) && c < 0x80 && ShouldEscape(c, mode)) {
      return base::NewError("invalid character " + base::Quote(s.substr(i, 1)) + " in host name");
    }
    ++i;
  }
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      out += static_cast<char>(Unhex(s[i + 1]) << 4 | Unhex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string EscapePath(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (ShouldEscape(c, Mode::kPath)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Whether `s` is already an acceptable escaping of a path.
bool ValidEncodedPath(std::string_view s) {
  // Sub-delimiters, ':', '@', brackets and '%' are accepted as sent even where EscapePath would
  // escape them. Any other byte a path must escape, such as a space, makes the escaping invalid.
  for (unsigned char c : s) {
    if (std::string_view("!$&'()*+,;=:@[]%").find(static_cast<char>(c)) != std::string_view::npos) continue;
    if (ShouldEscape(c, Mode::kPath)) return false;
  }
  return true;
}

bool ValidOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  return std::all_of(port.begin() + 1, port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

base::Error InvalidPort(std::string_view port) {
  return base::Errorf("invalid port %q after host", port);
}

base::Result<std::string> ParseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    // The last ']' closes a bracketed address, and what follows it must be an optional port. A
    // "%25" before it starts a zone: "[fe80::1%25en0]:80" is checked as host "[fe80::1", zone
    // "%25en0" and host "]:80".
    const size_t close = host.rfind(']');
    if (close == std::string_view::npos) return base::NewError("missing ']' in host");
    const std::string_view port = host.substr(close + 1);
    if (!ValidOptionalPort(port)) return InvalidPort(port);
    const size_t zone = host.substr(0, close).find("%25");
    if (zone != std::string_view::npos) {
      base::Result<std::string> a = Unescape(host.substr(0, zone), Mode::kHost);
      if (a.error()) return a;
      base::Result<std::string> b = Unescape(host.substr(zone, close - zone), Mode::kZone);
      if (b.error()) return b;
      base::Result<std::string> c = Unescape(host.substr(close), Mode::kHost);
      if (c.error()) return c;
      return a.value() + b.value() + c.value();
    }
  } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    // Without brackets, the last ':' starts the port, so "h:80" passes and "h:http" fails as an
    // invalid port.
    if (!ValidOptionalPort(host.substr(colon))) return InvalidPort(host.substr(colon));
  }
  return Unescape(host, Mode::kHost);
}

bool ValidUserinfo(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return IsAlnum(c) || std::string_view("-._:~!$&'()*+,;=%@").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

base::Result<std::string> ParseAuthority(std::string_view authority) {
  const size_t at = authority.rfind('@');
  base::Result<std::string> host = ParseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (host.error() || at == std::string_view::npos) return host;
  const std::string_view userinfo = authority.substr(0, at);
  if (!ValidUserinfo(userinfo)) return base::NewError("net/url: invalid userinfo");
  // The user and password are checked for valid escapes only; requests do
  // not carry them further.
  const size_t colon = userinfo.find(':');
  if (base::Error e = Unescape(userinfo.substr(0, colon), Mode::kUserPassword).error()) return e;
  if (colon != std::string_view::npos) {
    if (base::Error e = Unescape(userinfo.substr(colon + 1), Mode::kUserPassword).error()) return e;
  }
  return host;
}

// Splits off "scheme:" when the target starts with one.
base::Error SplitScheme(std::string_view raw, std::string& scheme, std::string_view& rest) {
  rest = raw;
  for (size_t i = 0; i < raw.size(); ++i) {
    const unsigned char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) return {};
      continue;
    }
    if (c == ':') {
      if (i == 0) return base::NewError("missing protocol scheme");
      scheme.assign(raw.substr(0, i));
      std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                     [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; });
      rest = raw.substr(i + 1);
    }
    return {};
  }
  return {};
}

base::Error Parse(std::string_view raw, RequestUri& uri) {
  if (std::any_of(raw.begin(), raw.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
    return base::NewError("net/url: invalid control character in URL");
  }
  if (raw.empty()) return base::NewError("empty url");
  if (raw == "*") {
    uri.path = "*";
    return {};
  }
  std::string_view rest;
  if (base::Error e = SplitScheme(raw, uri.scheme, rest)) return e;
  // A single '?' as the last byte sets force_query with an empty query, so "/a?" rebuilds as
  // "/a?". Otherwise the first '?' splits off raw_query.
  if (!rest.empty() && rest.back() == '?' && std::count(rest.begin(), rest.end(), '?') == 1) {
    uri.force_query = true;
    rest.remove_suffix(1);
  } else if (const size_t q = rest.find('?'); q != std::string_view::npos) {
    uri.raw_query.assign(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  // Without a leading '/', a target needs a scheme and is then kept whole as opaque; "os-patching"
  // without one fails.
  if (rest.empty() || rest[0] != '/') {
    if (uri.scheme.empty()) return base::NewError("invalid URI for request");
    uri.opaque.assign(rest);
    return {};
  }
  // Only a scheme followed by "//" introduces an authority, so a bare "//x" stays a path. The
  // authority runs to the next '/', and if there is none the path is empty.
  if (!uri.scheme.empty() && rest.substr(0, 2) == "//") {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (const size_t slash = authority.find('/'); slash != std::string_view::npos) {
      rest = authority.substr(slash);
      authority = authority.substr(0, slash);
    }
    base::Result<std::string> host = ParseAuthority(authority);
    if (host.error()) return host.error();
    uri.host = std::move(host.value());
  }
  base::Result<std::string> path = Unescape(rest, Mode::kPath);
  if (path.error()) return path.error();
  uri.path = std::move(path.value());
  // raw_path keeps the sender's form only when re-escaping differs. "/a%2Fb" decodes to "/a/b",
  // which escapes back as "/a/b", so "/a%2Fb" is kept.
  if (EscapePath(uri.path) != rest) uri.raw_path.assign(rest);
  return {};
}

}  // namespace

std::string RequestUri::EscapedPath() const {
  // The sender's escaping is kept when it is a valid one for the same path.
  if (!raw_path.empty() && ValidEncodedPath(raw_path)) return raw_path;
  // EscapePath would turn "*" into "%2A".
  if (path == "*") return "*";
  return EscapePath(path);
}

std::string RequestUri::PathAndQuery() const {
  std::string out = EscapedPath();
  if (force_query || !raw_query.empty()) out += "?" + raw_query;
  return out;
}

base::Result<RequestUri> ParseRequestUri(std::string_view target) {
  RequestUri out;
  // The error names the target, for example: parse "/a%zz": invalid URL escape "%zz".
  if (base::Error e = Parse(target, out)) return base::Errorf("parse %q: %s", target, e.Text());
  return out;
}

}  // namespace protocol::http
