// backup.h - backup of the company's data files onto diskettes and their
// restore (ZASTITA, VRATI, PER_BACK, PER_REST).
//
// Diskette drives "A:" and "B:" are folders through the drive table
// (ZOLT_DRIVES="A=<folder>"): a diskette is whatever that folder holds. No
// diskette: the folder is missing or not writable. A diskette is full after a
// short write, ENOSPC, or the capacity given by ZOLT_DISK_SIZE="A=1457664;B=737280".
// Each diskette carries the control file "per_back.mem" (PX_DISK diskette
// number from 1, PX_NUMBER set identifier YYYYMMDD followed by the seconds
// since midnight, PX_BYTE total bytes of the set). A file larger than the
// room left continues on the next diskette under the same name.
//
// The backup first copies each table, with its memo file, into a private
// folder under the table's file lock (waited for as a posting waits, Esc
// gives up), so no append or write of another station is copied half; the
// diskettes take those copies. The restore holds every table of the company
// for itself, puts the set in place, and moves what the set does not hold
// and a program would act on (tables and memo files, posting journals, the
// table layer's side files; the station folder's posting journals) into a
// folder "POVRAT_<date>_<time>" of the company folder, which its closing box
// names.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zolt::service {

void ZASTITA();
void VRATI();
// Backup of the "*.db*" files of `folder` (Windows form) onto drive `drive`.
void PER_BACK(std::string_view folder, std::string_view drive);
// Restore of a backup set from drive `drive` into `folder`.
void PER_REST(std::string_view folder, std::string_view drive);

// Capacity of a drive from ZOLT_DISK_SIZE (0: the file system decides).
std::uint64_t diskCapacity(char drive);
// Reads ZOLT_DISK_SIZE again (tests).
void reloadDiskSizes();

}  // namespace zolt::service
