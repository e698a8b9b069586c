// Fuzzes the nodelist compiler with arbitrary list text: every line must be
// compiled or rejected, never crash, and the database built from it must stay
// well-formed and read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "index/block_file.h"
#include "index/check.h"
#include "index/index.h"
#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_db.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ktal;
  MemoryBlockFileSystem files;
  IdxEngine engine(files);
  const NodelistPaths paths = NodelistPathsIn("/fuzz");
  if (NlCreate(engine, files, paths) != 1) std::abort();
  NodelistDb db(engine, files);
  if (db.NlOpen(paths) != 1) std::abort();

  NlCompileOptions options;
  options.default_zone = 2;
  CostTable costs;
  std::vector<std::string> errors;
  costs.Parse("2:201/* 0.10 0.05\n*  1.00\n", &errors);
  options.costs = &costs;
  NodelistCompiler compiler(db, options);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!compiler.CompileText("fuzz", text)) std::abort();  // memory files never fail
  const NlCompileReport& r = compiler.report();
  if (r.compiled + r.rejected > r.lines) std::abort();

  // Every record the index points to reads back.
  int64_t records = 0;
  int32_t offset;
  for (int step = db.NlStep(db.address_cursor(), &offset, kNlFirst); step == IDX_OK;
       step = db.NlStep(db.address_cursor(), &offset, kNlNext)) {
    NodeImage m;
    if (db.NlRead(&m, offset) != 1) std::abort();
    ++records;
  }
  if (records != r.compiled) std::abort();
  if (!IdxCheck(engine, db.address_cursor()).ok) std::abort();
  if (!IdxCheck(engine, db.operator_cursor()).ok) std::abort();
  return 0;
}
