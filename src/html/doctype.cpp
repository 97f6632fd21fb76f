/*
 * Reads a doctype's source text into its name and identifiers, then picks the compatibility mode
 * from them. doctypeMode first checks that the text starts as a doctype, because scanDoctype skips
 * that many characters without looking at them. The scan stops at the first irregularity and
 * records it in forceQuirks, which modeOf tests before anything else, so whatever was read up to
 * then no longer matters. The identifier tables are compared ignoring ASCII case, some as whole
 * strings and some as prefixes.
 */
#include "html/doctype.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "support/text.h"

namespace html {

using support::asciiLower;
using support::equalsIgnoreASCIICase;
using support::isHtmlSpace;
using support::startsWithIgnoreASCIICase;
namespace {

// What modeOf needs from the token. A missing identifier differs from an empty one: SYSTEM "" sets
// systemID to an empty string, and the HTML 4.01 rule in modeOf depends on that.
struct Doctype {
  std::string name;
  std::optional<std::string> publicID;
  std::optional<std::string> systemID;
  bool forceQuirks = false;
};

// Tokenizes one doctype from "<!DOCTYPE" to its ">" (or the end of the text)
// with the tokenizer's doctype states.
Doctype scanDoctype(std::string_view source) {
  Doctype d;
  // Starts at index 9, just past the keyword.
  size_t i = std::string_view("<!DOCTYPE").size();
  size_t n = source.size();
  auto skipSpace = [&] {
    while (i < n && isHtmlSpace(source[i])) ++i;
  };
  // Anything that ends the token early: the end of the text or a ">".
  auto endsEarly = [&] {
    // Besides answering, this sets forceQuirks, so it is used only where a ">" is as wrong as the
    // end of the text.
    if (i >= n || source[i] == '>') {
      d.forceQuirks = true;
      return true;
    }
    return false;
  };
  // A quoted identifier starting at i; false when it ran to ">" or the end.
  auto quoted = [&](std::optional<std::string>& out) {
    // The caller has checked that a quote stands at i. Only the same kind closes the identifier,
    // so a single quote may appear inside double quotes.
    char quote = source[i++];
    size_t start = i;
    while (i < n && source[i] != quote && source[i] != '>') ++i;
    // Stored even when the identifier is cut off: "abc> without a closing quote leaves abc and
    // sets forceQuirks.
    out = std::string(source.substr(start, i - start));
    if (i >= n || source[i] == '>') {
      d.forceQuirks = true;
      return false;
    }
    ++i;
    return true;
  };
  auto isQuote = [&] { return i < n && (source[i] == '"' || source[i] == '\''); };

  // The space is optional, so "<!DOCTYPEhtml>" also yields the name "html".
  skipSpace();
  if (endsEarly()) return d;  // no name
  while (i < n && !isHtmlSpace(source[i]) && source[i] != '>') d.name += asciiLower(source[i++]);
  skipSpace();
  // After the name a ">" is a regular end, so only running out of text forces quirks here;
  // endsEarly would reject a plain "<!DOCTYPE html>".
  if (i >= n) {
    d.forceQuirks = true;
    return d;
  }
  if (source[i] == '>') return d;

  bool system = false;
  if (startsWithIgnoreASCIICase(source.substr(i), "public")) {
    // Both keywords are six letters long.
    i += 6;
  } else if (startsWithIgnoreASCIICase(source.substr(i), "system")) {
    i += 6;
    system = true;
  } else {
    d.forceQuirks = true;  // a bogus doctype
    return d;
  }
  skipSpace();
  if (endsEarly()) return d;
  if (!isQuote()) {
    d.forceQuirks = true;
    return d;
  }
  // The keyword decides which identifier the first quoted string fills. A cut-off one has already
  // set forceQuirks, so the scan just ends.
  if (!quoted(system ? d.systemID : d.publicID)) return d;
  if (system) return d;  // anything after the system identifier is ignored

  skipSpace();
  if (i >= n) {
    d.forceQuirks = true;
    return d;
  }
  // A public identifier may stand alone; systemID then stays unset.
  if (source[i] == '>') return d;
  if (!isQuote()) {
    d.forceQuirks = true;
    return d;
  }
  // The result can be dropped because quoted itself records a cut-off identifier and nothing is
  // read after this one.
  quoted(d.systemID);
  return d;
}

// Public identifiers that select quirks mode when they start the doctype's
// public identifier (compared ignoring ASCII case).
constexpr std::string_view quirksPublicPrefixes[] = {
    "+//Silmaril//dtd html Pro v0r11 19970101//",
    "-//AS//DTD HTML 3.0 asWedit + extensions//",
    "-//AdvaSoft Ltd//DTD HTML 3.0 asWedit + extensions//",
    "-//IETF//DTD HTML 2.0 Level 1//",
    "-//IETF//DTD HTML 2.0 Level 2//",
    "-//IETF//DTD HTML 2.0 Strict Level 1//",
    "-//IETF//DTD HTML 2.0 Strict Level 2//",
    "-//IETF//DTD HTML 2.0 Strict//",
    "-//IETF//DTD HTML 2.0//",
    "-//IETF//DTD HTML 2.1E//",
    "-//IETF//DTD HTML 3.0//",
    "-//IETF//DTD HTML 3.2 Final//",
    "-//IETF//DTD HTML 3.2//",
    "-//IETF//DTD HTML 3//",
    "-//IETF//DTD HTML Level 0//",
    "-//IETF//DTD HTML Level 1//",
    "-//IETF//DTD HTML Level 2//",
    "-//IETF//DTD HTML Level 3//",
    "-//IETF//DTD HTML Strict Level 0//",
    "-//IETF//DTD HTML Strict Level 1//",
    "-//IETF//DTD HTML Strict Level 2//",
    "-//IETF//DTD HTML Strict Level 3//",
    "-//IETF//DTD HTML Strict//",
    "-//IETF//DTD HTML//",
    "-//Metrius//DTD Metrius Presentational//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 2.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 2.0 Tables//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML Strict//",
    "-//Microsoft//DTD Internet Explorer 3.0 HTML//",
    "-//Microsoft//DTD Internet Explorer 3.0 Tables//",
    "-//Netscape Comm. Corp.//DTD HTML//",
    "-//Netscape Comm. Corp.//DTD Strict HTML//",
    "-//O'Reilly and Associates//DTD HTML 2.0//",
    "-//O'Reilly and Associates//DTD HTML Extended 1.0//",
    "-//O'Reilly and Associates//DTD HTML Extended Relaxed 1.0//",
    "-//SQ//DTD HTML 2.0 HoTMetaL + extensions//",
    "-//SoftQuad Software//DTD HoTMetaL PRO 6.0::19990601::extensions to HTML 4.0//",
    "-//SoftQuad//DTD HoTMetaL PRO 4.0::19971010::extensions to HTML 4.0//",
    "-//Spyglass//DTD HTML 2.0 Extended//",
    "-//Sun Microsystems Corp.//DTD HotJava HTML//",
    "-//Sun Microsystems Corp.//DTD HotJava Strict HTML//",
    "-//W3C//DTD HTML 3 1995-03-24//",
    "-//W3C//DTD HTML 3.2 Draft//",
    "-//W3C//DTD HTML 3.2 Final//",
    "-//W3C//DTD HTML 3.2//",
    "-//W3C//DTD HTML 3.2S Draft//",
    "-//W3C//DTD HTML 4.0 Frameset//",
    "-//W3C//DTD HTML 4.0 Transitional//",
    "-//W3C//DTD HTML Experimental 19960712//",
    "-//W3C//DTD HTML Experimental 970421//",
    "-//W3C//DTD W3 HTML//",
    "-//W3O//DTD W3 HTML 3.0//",
    "-//WebTechs//DTD Mozilla HTML 2.0//",
    "-//WebTechs//DTD Mozilla HTML//",
};

// Whole public identifiers that select quirks mode.
constexpr std::string_view quirksPublicIDs[] = {
    "-//W3O//DTD W3 HTML Strict 3.0//EN//",
    "-/W3C/DTD HTML 4.0 Transitional/EN",
    "HTML",
};

// Must match the whole system identifier, and selects quirks whether or not a public identifier is
// present.
constexpr std::string_view quirksSystemID = "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd";

// Public identifier prefixes whose mode depends on the system identifier:
// quirks without one, limited quirks with one.
constexpr std::string_view html401PublicPrefixes[] = {
    "-//W3C//DTD HTML 4.01 Frameset//",
    "-//W3C//DTD HTML 4.01 Transitional//",
};

// Public identifier prefixes that select limited quirks mode.
constexpr std::string_view limitedQuirksPublicPrefixes[] = {
    "-//W3C//DTD XHTML 1.0 Frameset//",
    "-//W3C//DTD XHTML 1.0 Transitional//",
};

// N is deduced from the table, so entries can be added without keeping a count.
template <size_t N>
bool startsWithAny(std::string_view text, const std::string_view (&prefixes)[N]) {
  return std::any_of(std::begin(prefixes), std::end(prefixes),
                     [text](std::string_view p) { return startsWithIgnoreASCIICase(text, p); });
}

// The first rule that applies wins, so the quirks rules must stay ahead of the limited quirks
// ones.
Mode modeOf(const Doctype& d) {
  // An exact comparison is enough because the scan lowered the name: "HTML" arrives as "html".
  if (d.forceQuirks || d.name != "html") return Mode::Quirks;
  std::string_view publicID = d.publicID ? std::string_view(*d.publicID) : std::string_view();
  if (d.publicID) {
    for (std::string_view id : quirksPublicIDs) {
      // These need the whole identifier to match; as a prefix, the entry "HTML" would catch longer
      // identifiers too.
      if (equalsIgnoreASCIICase(publicID, id)) return Mode::Quirks;
    }
  }
  // Tested before the prefixes, so an XHTML 1.0 Transitional doctype with this system identifier
  // gets quirks, not limited quirks.
  if (d.systemID && equalsIgnoreASCIICase(*d.systemID, quirksSystemID)) return Mode::Quirks;
  if (d.publicID) {
    if (startsWithAny(publicID, quirksPublicPrefixes)) return Mode::Quirks;
    if (startsWithAny(publicID, html401PublicPrefixes)) {
      // For "-//W3C//DTD HTML 4.01 Transitional//EN", no system identifier gives quirks; any
      // present, even an empty one, gives limited quirks.
      return d.systemID ? Mode::LimitedQuirks : Mode::Quirks;
    }
    if (startsWithAny(publicID, limitedQuirksPublicPrefixes)) return Mode::LimitedQuirks;
  }
  // Reached by a plain "<!DOCTYPE html>" and by identifiers in none of the tables, such as
  // "-//W3C//DTD HTML 4.01//EN".
  return Mode::NoQuirks;
}


}  // namespace

std::optional<Mode> doctypeMode(std::string_view source) {
  if (!startsWithIgnoreASCIICase(source, "<!DOCTYPE")) return std::nullopt;
  return modeOf(scanDoctype(source));
}

}  // namespace html
