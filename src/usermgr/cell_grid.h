// Moving between the cells of a form laid out as a grid (the view editor
// and the global editor): Down and Up go through the used cells in column
// order (every row of the first column, then the second, ...), Right and
// Left in row order, both wrapping around.
#pragma once
#include <cstddef>
#include <span>

namespace ktal {

// What a cell's editor asks the cursor to do next.
enum class CellMove { kStay, kRight, kLeft, kUp, kDown, kEnd };

struct GridPlace {
  int row, col;  // grid row and column, from 0
};

// The cell after `current` in the direction of `move` (Stay and End keep it).
int NextCell(std::span<const GridPlace> cells, int current, CellMove move);

// The move of an arrow key or ESC; kStay for any other key.
CellMove MoveOfKey(int key);

// Edits a form's cells from the first until one asks to end: `edit` edits
// one cell (each with a `place`) and says where the cursor goes next.
template <typename Cell, size_t N, typename Edit>
void EditGridCells(const Cell (&cells)[N], Edit edit) {
  GridPlace places[N];
  for (size_t i = 0; i < N; ++i) places[i] = cells[i].place;
  int current = 0;
  for (;;) {
    const CellMove move = edit(cells[current]);
    if (move == CellMove::kEnd) return;
    current = NextCell(places, current, move);
  }
}

}  // namespace ktal
