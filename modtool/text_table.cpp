/*
 * Prints in two passes. The first pass sets each column's width to the longest of its title and
 * its cells. The second pass pads every cell to that width on the side its alignment gives. For
 * example, the cell "12" in a right-aligned column of width 4 prints as "  12".
 */
#include "modtool/text_table.h"

#include <algorithm>

namespace kestrel::modtool {

void TextTable::Print(std::ostream& out) const {
  std::vector<std::size_t> widths;
  for (const Column& column : columns_) widths.push_back(column.title.size());
  for (const auto& row : rows_) {
    // A row's cells past the last column count toward no width, and printLine never prints them.
    for (std::size_t i = 0; i < row.size() && i < widths.size(); ++i) {
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  auto printLine = [&](auto cellAt) {
    std::string line;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const std::string& cell = cellAt(i);
      const std::string padding(widths[i] - cell.size(), ' ');
      if (i > 0) line += "  ";
      line += columns_[i].align == Align::Right ? padding + cell : cell + padding;
    }
    // Trims padding after the last cell; if the line is all blanks, find_last_not_of gives npos,
    // npos + 1 wraps to 0, and the line is printed empty.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  };
  printLine([&](std::size_t i) -> const std::string& { return columns_[i].title; });
  const std::string blank;
  for (const auto& row : rows_) {
    printLine([&](std::size_t i) -> const std::string& { return i < row.size() ? row[i] : blank; });
  }
}

}  // namespace kestrel::modtool
