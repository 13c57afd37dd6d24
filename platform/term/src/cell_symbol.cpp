/*
 * Prints a cell symbol to a stream as the text of its view.
 */
#include "term/cell_symbol.h"

#include <ostream>

namespace quendrix::term {

std::ostream& operator<<(std::ostream& out, const CellSymbol& symbol) {
  return out << symbol.view();
}

}  // namespace quendrix::term
