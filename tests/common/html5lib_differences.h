// The html5lib tree-construction cases whose trees the HTML library builds
// otherwise than the standard does, each with the reason. The HTML tests
// expect exactly these to differ; the paper tests show that every one holds
// an element no paper may hold (select, menuitem, search, svg, math, nobr),
// so that a page with it is refused whichever tree is built, and no valid
// paper reads otherwise because of them.
#pragma once

#include <string_view>

namespace testutil {

struct TreeDifference {
  std::string_view file;     // the .dat file of the case
  std::string_view data;     // its input
  std::string_view element;  // the element of the input that no paper may hold
  std::string_view reason;
};

// The standard now keeps most content inside select (hr, div, button,
// datalist, selectedcontent, formatting, foreign and plaintext elements,
// keygen, menuitem); the library keeps the former "in select" insertion
// mode, which drops or moves them.
inline constexpr std::string_view selectContent =
    "select content of the current standard; the library keeps the former in-select mode";

inline constexpr std::string_view ordinaryMenuitem =
    "menuitem is an ordinary element now; the library still closes it at menuitem, menu and hr";
inline constexpr std::string_view searchElement =
    "search is newer than the library, which builds it as an unknown element that closes no p";
inline constexpr std::string_view foreignEndTags =
    "</p> and </br> leave foreign content in the current standard; the library keeps them inside it";

inline constexpr TreeDifference treeDifferences[] = {
    {"adoption02.dat", "<nobr><table><marquee></table><nobr>",
     "nobr",
     "the library's adoption agency looks past the marker a marquee closed by </table> left, "
     "and nests the second nobr in the first"},
    {"menuitem-element.dat", "<!DOCTYPE html><body><menuitem>A<menuitem>B", "menuitem", ordinaryMenuitem},
    {"menuitem-element.dat", "<!DOCTYPE html><body><menuitem>A<menu>B</menu>", "menuitem", ordinaryMenuitem},
    {"menuitem-element.dat", "<!DOCTYPE html><body><menuitem>A<hr>B", "menuitem", ordinaryMenuitem},
    {"menuitem-element.dat", "<!DOCTYPE html><select><menuitem></select>", "select", selectContent},
    {"search-element.dat", "<!doctype html><p>foo<search>bar<p>baz", "search", searchElement},
    {"search-element.dat", "<!doctype html><search><p>foo</search>bar", "search", searchElement},
    {"tests1.dat", "<select><b><option><select><option></b></select>X", "select", selectContent},
    {"tests1.dat", "<select><b><option><select><option></b></select>", "select", selectContent},
    {"tests10.dat", "<!DOCTYPE html><body><select><svg></svg></select>", "select", selectContent},
    {"tests10.dat", "<!DOCTYPE html><body><select><option><svg></svg></option></select>", "select", selectContent},
    {"tests10.dat", "<!DOCTYPE html><body><table><tr><td><select><svg><g>foo</g><g>bar</g><p>baz</table><p>quux",
     "select", selectContent},
    {"tests10.dat", "<!DOCTYPE html><body><table><select><svg><g>foo</g><g>bar</g><p>baz</table><p>quux",
     "select", selectContent},
    {"tests18.dat", "<!doctype html><select><plaintext></plaintext>X", "select", selectContent},
    {"tests18.dat", "<!doctype html><table><select><plaintext>a<caption>b", "select", selectContent},
    {"tests26.dat", "<svg></p><foo>", "svg", foreignEndTags},
    {"tests26.dat", "<svg></br><foo>", "svg", foreignEndTags},
    {"tests26.dat", "<math></p><foo>", "math", foreignEndTags},
    {"tests26.dat", "<math></br><foo>", "math", foreignEndTags},
    {"tests7.dat", "<select><keygen>", "select", selectContent},
    {"tests9.dat", "<!DOCTYPE html><body><select><math></math></select>", "select", selectContent},
    {"tests9.dat", "<!DOCTYPE html><body><select><option><math></math></option></select>", "select", selectContent},
    {"tests9.dat", "<!DOCTYPE html><body><table><tr><td><select><math><mi>foo</mi><mi>bar</mi><p>baz</table><p>quux",
     "select", selectContent},
    {"tests9.dat", "<!DOCTYPE html><body><table><select><math><mi>foo</mi><mi>bar</mi><p>baz</table><p>quux",
     "select", selectContent},
    {"webkit02.dat", "<select><hr>", "select", selectContent},
    {"webkit02.dat", "<select><option><hr>", "select", selectContent},
    {"webkit02.dat", "<select><optgroup><option><hr>", "select", selectContent},
    {"webkit02.dat", "<select><optgroup><hr>", "select", selectContent},
    {"webkit02.dat", "<select><option><optgroup><hr>", "select", selectContent},
    {"webkit02.dat", "<table><tr><td><select><hr>", "select", selectContent},
    {"webkit02.dat", "<table><tr><td><select><option><hr>", "select", selectContent},
    {"webkit02.dat", "<table><tr><td><select><optgroup><option><hr>", "select", selectContent},
    {"webkit02.dat", "<table><tr><td><select><optgroup><hr>", "select", selectContent},
    {"webkit02.dat", "<table><tr><td><select><option><optgroup><hr>", "select", selectContent},
    {"webkit02.dat", "<select><div><i></div><option>option", "select", selectContent},
    {"webkit02.dat",
     "<select><div>div 1</div><button>button</button><div>div 2</div><datalist><option>option"
     "</option></datalist><div>div 3</div></select>",
     "select", selectContent},
    {"webkit02.dat", "<select><button>button</select>", "select", selectContent},
    {"webkit02.dat", "<select><datalist>datalist</select>", "select", selectContent},
    {"webkit02.dat", "<select><button><select></select></button></select>", "select", selectContent},
    {"webkit02.dat", "<select><button><div><select></select>", "select", selectContent},
    {"webkit02.dat", "<select><div><option><img>option</option></div></select>", "select", selectContent},
    {"webkit02.dat", "<select><button><selectedcontent></button><option>X", "select", selectContent},
    {"webkit02.dat", "<select><button><selectedcontent></button><option>x<i>i<b>ib</i>b", "select", selectContent},
    {"webkit02.dat", "<select><button><selectedcontent></button><option>X<option>Y", "select", selectContent},
    {"webkit02.dat", "<select><button><selectedcontent></button><option>X<option selected>Y", "select", selectContent},
};

}  // namespace testutil
