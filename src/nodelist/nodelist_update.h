// The weekly nodelist update as ktal-nlcomp runs it: optionally apply a
// NODEDIFF to last week's list (writing the new list beside it), check each
// list, compile the lists into a new database beside the old one, and replace
// the old database with it all at once (nodelist/nodelist_replace.h).
//
// The old database is kept, and the reason given, when a list or diff cannot
// be read, a diff does not apply, a list's CRC does not match its lines,
// nothing compiles, more lines are rejected than the limit allows, or the new
// database cannot be written. The checks of lists (CRC, nothing compiled,
// rejected lines) can be overridden (force); they are then warnings.
//
// Every change to the files goes through the FileOps and BlockFileSystem
// given, so tests can stop a run before any one of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "index/block_file.h"
#include "nodelist/nodelist_compiler.h"
#include "nodelist/nodelist_db.h"
#include "platform/file_ops.h"

namespace ktal {

struct NlUpdateOptions {
  // Lists to compile, in order: text files, ZIP archives, or directories
  // (the newest list there, by list_base).
  std::vector<std::string> lists;
  // A NODEDIFF (file, archive, or directory: the newest NODEDIFF there) to
  // apply to the first of `lists` first. When that is a directory, the list
  // there that the diff was made from is used. The new list is written
  // beside the old one as BASE.nnn (nnn from the diff's name, else from the
  // new list's day number) and compiled in place of the old one.
  std::string diff;
  std::string directory;  // the database's directory
  std::string list_base = "NODELIST";
  NlCompileOptions compile;
  // More rejected lines than this keep the old database.
  int64_t max_rejected = 100;
  bool force = false;
  // Block pool of the build: large, so that the upper levels of both
  // indexes stay in memory while a list compiles.
  int pool_buffers = 512;
};

struct NlUpdateResult {
  bool replaced = false;             // the new database is in place
  std::string kept_reason;           // when not replaced: why the old one was kept
  std::vector<std::string> warnings; // checks that force overrode
  std::string new_list;              // the list a diff made, when it was written
  std::vector<std::string> sources;  // the lists compiled, as labelled in the report
  NlCompileReport report;
  NodelistPaths paths;               // the database's files
  int64_t data_length = 0;           // bytes in the new nodex.dat
};

NlUpdateResult NlUpdate(const NlUpdateOptions& options, FileOps& files,
                        BlockFileSystem& block_files);

}  // namespace ktal
