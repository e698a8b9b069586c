/*
 * Finds the neighbouring cell of a grid form by giving every cell a sortable number, column-major
 * for Up and Down and row-major for Right and Left, and maps arrow keys and ESC to cell moves.
 */
#include "usermgr/cell_grid.h"

#include "console/console.h"

namespace ktal {

namespace {

// Orders big enough for any screen's grid.
int ColumnOrder(const GridPlace& p) { return p.col * 100 + p.row; }
int RowOrder(const GridPlace& p) { return p.row * 100 + p.col; }

}  // namespace

// Picks the closest order past the current one, and wraps to the lowest (or highest) order when
// there is none. Example: cells (0,0), (0,1), (2,0) have column orders 0, 100, 2, so Down from
// (0,1) finds nothing above 100 and wraps to (0,0).
int NextCell(std::span<const GridPlace> cells, int current, CellMove move) {
  if (move != CellMove::kDown && move != CellMove::kUp && move != CellMove::kRight && move != CellMove::kLeft)
    return current;
  const bool columns = move == CellMove::kDown || move == CellMove::kUp;
  const bool forward = move == CellMove::kDown || move == CellMove::kRight;
  auto order = [&](int i) { return columns ? ColumnOrder(cells[i]) : RowOrder(cells[i]); };
  const int here = order(current);
  int best = -1, wrap = -1;
  for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
    const int o = order(i);
    if (forward ? o > here : o < here) {
      if (best < 0 || (forward ? o < order(best) : o > order(best))) best = i;
    }
    if (wrap < 0 || (forward ? o < order(wrap) : o > order(wrap))) wrap = i;
  }
  return best >= 0 ? best : wrap;
}

CellMove MoveOfKey(int k) {
  switch (k) {
    case key::kRight: return CellMove::kRight;
    case key::kLeft: return CellMove::kLeft;
    case key::kUp: return CellMove::kUp;
    case key::kDown: return CellMove::kDown;
    case key::kEscape: return CellMove::kEnd;
    default: return CellMove::kStay;
  }
}

}  // namespace ktal
