// The "new version" that the update tests publish: started, it writes its working directory and
// its arguments, each ended by a NUL byte, to the file named by QUARLE_TEST_RECORD, and exits.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("QUARLE_TEST_RECORD");
  if (record == nullptr) return 2;
  std::string text;
  if (char* cwd = ::getcwd(nullptr, 0)) {
    text += cwd;
    std::free(cwd);
  }
  text.push_back('\0');
  for (int i = 1; i < argc; ++i) {
    text += argv[i];
    text.push_back('\0');
  }
  // Written under another name and renamed, so that a reader never sees half of it.
  const std::string partial = std::string(record) + ".partial";
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (out == nullptr) return 1;
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (std::fclose(out) != 0 || !written) return 1;
  return std::rename(partial.c_str(), record) == 0 ? 0 : 1;
}
