/*
 * Gives each Color a lowercase name, one per enumerator, for use wherever a colour has to be shown
 * or written as text.
 */
#include "term/style.h"

namespace quendrix::term {

const char* color_name(Color color) {
  switch (color) {
    case Color::Reset:
      return "reset";
    case Color::Black:
      return "black";
    case Color::Red:
      return "red";
    case Color::Green:
      return "green";
    case Color::Yellow:
      return "yellow";
    case Color::Blue:
      return "blue";
    case Color::Magenta:
      return "magenta";
    case Color::Cyan:
      return "cyan";
    case Color::Gray:
      return "gray";
    case Color::DarkGray:
      return "darkgray";
    case Color::LightRed:
      return "lightred";
    case Color::LightGreen:
      return "lightgreen";
    case Color::LightYellow:
      return "lightyellow";
    case Color::LightBlue:
      return "lightblue";
    case Color::LightMagenta:
      return "lightmagenta";
    case Color::LightCyan:
      return "lightcyan";
    case Color::White:
      return "white";
  }
  // Reached only for a value outside the listed enumerators, such as an integer cast to Color, so
  // callers always get a non-null string.
  return "?";
}

}  // namespace quendrix::term
