/*
 * Derives the id that a running program registers for a data folder. It is the plain application
 * id for the default user folder, and otherwise a hash of the folder's path.
 */
#include "app/application_id.h"

#include <cstdint>
#include <cstdio>

namespace kelvanis {

std::string InstanceId(const DataFolder& folder, const std::string& default_user_folder) {
  if (!folder.portable && folder.dir == default_user_folder) return kApplicationId;
  // FNV-1a, 64 bits.
  uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : folder.dir) {
    hash ^= c;
    hash *= 0x100000001b3u;
  }
  // Sixteen hex digits plus the terminating NUL.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(kApplicationId) + ".Folder" + digits;
}

}  // namespace kelvanis
