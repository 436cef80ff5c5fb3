// Installing an update into real files: the AppImage replacement with its rollback, and the
// Debian/RPM path with recording stand-ins for pkexec, the password dialogs and sudo.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "update/child_process.hpp"
#include "update/install.hpp"

namespace quarle::update {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, const std::string& text, fs::perms mode = fs::perms(0644)) {
  // The stream is a temporary, so the file is closed before its mode is set. Setting the mode
  // explicitly keeps the umask from affecting it.
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

std::vector<std::uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

unsigned mode_of(const fs::path& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  // Keeps the permission, setuid, setgid and sticky bits and drops the file type. The stat result
  // is not checked, so a missing file reads as 0.
  return st.st_mode & 07777;
}

// Entries of `dir` whose names start with `prefix`.
std::vector<fs::path> entries(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> found;
  std::error_code ec;
  // The error_code overload makes a missing directory yield an empty list instead of throwing,
  // which the checks for removed work directories need.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path());
  }
  return found;
}

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and PID keep each test's scratch directory apart. Only `work` is created, so a
    // `missing` candidate really does not exist.
    dir_ = fs::temp_directory_path() /
           ("quarle-install-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A gzip-compressed tar of files given as (name in the archive, content).
  std::vector<std::uint8_t> tar_gz(const std::vector<std::pair<std::string, std::string>>& files) {
    const fs::path src = dir_ / "archive-src";
    fs::create_directories(src);
    // Names are appended in the order given, so tar stores entries in that order; tests rely on
    // this to decide which AppImage entry comes first.
    std::vector<std::string> argv = {"tar", "-czf", (dir_ / "archive.tar.gz").string(), "-C",
                                     src.string()};
    for (const auto& [name, content] : files) {
      fs::create_directories((src / name).parent_path());
      write_text(src / name, content);
      argv.push_back(name);
    }
    // tar must succeed. The staging directory is then removed, so only the archive bytes remain.
    auto tar = run_child({.argv = argv, .input = std::nullopt, .capture_output = false});
    EXPECT_TRUE(tar && tar->succeeded());
    const auto text = read_text(dir_ / "archive.tar.gz");
    fs::remove_all(src);
    return bytes(text);
  }

  fs::path dir_;
};

// The AppImage being replaced, with a work directory candidate next to it.
class AppImageInstall : public Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    program_ = dir_ / "Quarle_Cloud.AppImage";
    // 0751 is an unusual mode, so finding it again after an install shows that the old permissions
    // were carried over to the new file.
    write_text(program_, kOld, fs::perms(0751));
    target_.kind = PackageKind::AppImage;
    target_.program_file = program_;
    // The first candidate does not exist, so the installer has to move on to `work`.
    target_.work_dir_candidates = {dir_ / "missing", dir_ / "work"};
  }

  void expect_old_program_in_place() {
    EXPECT_EQ(read_text(program_), kOld);
    EXPECT_EQ(mode_of(program_), 0751U);
    // Any directory left with the work prefix would mean cleanup was skipped after a failure.
    EXPECT_TRUE(entries(dir_ / "work", "quarle_cloud_upd_").empty());
  }

  static constexpr const char* kOld = "#!/bin/sh\necho old\n";
  fs::path program_;
  InstallTarget target_;
};

// An ELF file: the real /bin/true.
std::vector<std::uint8_t> elf_program() {
  // A real executable, so the installed file can be run afterwards.
  return bytes(read_text("/bin/true"));
}

TEST_F(AppImageInstall, ElfPayloadReplacesTheProgramKeepingItsPermissions) {
  const auto payload = elf_program();
  ASSERT_TRUE(install_update(payload, target_).has_value());
  EXPECT_EQ(bytes(read_text(program_)), payload);
  EXPECT_EQ(mode_of(program_), 0751U);
  EXPECT_TRUE(entries(dir_ / "work", "quarle_cloud_upd_").empty());
  auto run =
      run_child({.argv = {program_.string()}, .input = std::nullopt, .capture_output = false});
  // Running it shows that the content is intact and that the execute bits were kept.
  EXPECT_TRUE(run && run->succeeded());
}

TEST_F(AppImageInstall, ArchivePayloadUnpacksTheFirstAppImageEntry) {
  // README is skipped, and the nested entry comes before Other.AppImage in the archive, so it is
  // the one installed even though it sits in a subdirectory.
  const auto payload = tar_gz({{"README", "read me"},
                               {"dir/Quarle_Cloud_1.4.0.AppImage", "new program"},
                               {"Other.AppImage", "second"}});
  ASSERT_TRUE(install_update(payload, target_).has_value());
  EXPECT_EQ(read_text(program_), "new program");
  EXPECT_EQ(mode_of(program_), 0751U);
  EXPECT_TRUE(entries(dir_ / "work", "quarle_cloud_upd_").empty());
}

TEST_F(AppImageInstall, FailuresLeaveTheOldProgramInPlace) {
  // `Quarle.appimage.txt` is not taken as an AppImage entry, so this archive has none.
  const auto archive_without_appimage = tar_gz({{"README", "x"}, {"Quarle.appimage.txt", "y"}});
  // The long run of one letter compresses well, and cutting the archive in half leaves gzip data
  // that ends early.
  auto truncated = tar_gz({{"Quarle.AppImage", std::string(200000, 'x') + "end"}});
  truncated.resize(truncated.size() / 2);
  std::vector<std::uint8_t> elf52(52, 0);
  // Only the ELF magic, in 52 bytes, which is still refused as a program.
  elf52[0] = 0x7F, elf52[1] = 'E', elf52[2] = 'L', elf52[3] = 'F';

  const struct {
    const char* what;
    std::vector<std::uint8_t> payload;
    std::string error;  // empty: any error
  } cases[] = {
      {"archive without an AppImage entry", archive_without_appimage,
       "binary for the current target not found in the archive"},
      {"52-byte ELF", elf52, "invalid updater binary format"},
      {"neither archive nor ELF", bytes("PK\x03\x04 a zip file"), "invalid updater binary format"},
      {"truncated archive", truncated, ""},
  };
  for (const auto& c : cases) {
    const auto result = install_update(c.payload, target_);
    ASSERT_FALSE(result.has_value()) << c.what;
    if (!c.error.empty()) {
      EXPECT_EQ(result.error().message, c.error) << c.what;
    }
    expect_old_program_in_place();
  }
}

TEST_F(AppImageInstall, InjectedFailureAtEachStepLeavesTheOldProgramInPlace) {
  const std::vector<std::vector<std::uint8_t>> payloads = {
      tar_gz({{"Quarle.AppImage", "new program"}}), elf_program()};
  // Each step is failed in turn, for both an archive and an ELF payload.
  for (const auto failing :
       {InstallStep::ReadMetadata, InstallStep::CreateWorkDir, InstallStep::MoveOut,
        InstallStep::WritePayload, InstallStep::SetPermissions}) {
    for (const auto& payload : payloads) {
      target_.before_step = [failing](InstallStep s) -> util::Result<void> {
        if (s == failing) return util::fail("injected");
        return {};
      };
      const auto result = install_update(payload, target_);
      ASSERT_FALSE(result.has_value()) << int(failing);
      // A candidate where no work directory can be made is skipped.
      EXPECT_EQ(result.error().message,
                failing == InstallStep::CreateWorkDir
                    ? "temp directory is not on the same mount point as the app"
                    : "injected")
          << int(failing);
      expect_old_program_in_place();
    }
  }
}

TEST_F(AppImageInstall, WorkDirectoryHoldsTheOldProgramPrivately) {
  fs::path seen;
  // The hook runs just before the payload is written, while the work directory holding the old
  // program exists.
  target_.before_step = [&](InstallStep s) -> util::Result<void> {
    if (s == InstallStep::WritePayload) {
      const auto dirs = entries(dir_ / "work", "quarle_cloud_upd_");
      if (dirs.size() == 1) seen = dirs.front();
    }
    return {};
  };
  ASSERT_TRUE(install_update(elf_program(), target_).has_value());
  ASSERT_FALSE(seen.empty());
  // The 17-character prefix `quarle_cloud_upd_` plus six more characters.
  EXPECT_EQ(seen.filename().string().size(), 17U + 6U);
  EXPECT_FALSE(fs::exists(seen));

  // Kept when its removal is skipped: 0700, with the old program under its fixed name.
  write_text(program_, kOld, fs::perms(0751));
  target_.before_step = [](InstallStep s) -> util::Result<void> {
    if (s == InstallStep::RemoveWorkDir) return util::fail("keep it");
    return {};
  };
  // A failed removal of the work directory does not fail the install.
  ASSERT_TRUE(install_update(elf_program(), target_).has_value());
  const auto kept = entries(dir_ / "work", "quarle_cloud_upd_");
  ASSERT_EQ(kept.size(), 1U);
  EXPECT_EQ(mode_of(kept.front()), 0700U);
  EXPECT_EQ(read_text(kept.front() / "current_app.AppImage"), kOld);
}

// Debian and RPM packages go to the system installer through stand-ins that record their calls.
class SystemPackageInstall : public Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    bin_ = dir_ / "bin";
    fs::create_directories(bin_);
    old_path_ = std::getenv("PATH");
    ::setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
    target_.program_file = dir_ / "usr-bin-quarle-cloud";
    target_.work_dir_candidates = {dir_ / "missing", dir_ / "work"};
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    Scratch::TearDown();
  }

  // A stand-in that logs its arguments (one line) and its input, keeps a copy of the package it
  // was given, prints `output` and exits with `status`.
  void stand_in(const std::string& name, int status, const std::string& output = "") {
    write_text(bin_ / name,
               "#!/bin/sh\n"
               "echo \"$*\" >> '" +
                   (dir_ / "calls").string() +
                   "'\n"
                   "for a; do case $a in */package.*) cp \"$a\" '" +
                   (dir_ / "seen-package").string() +
                   "';; esac; done\n"
                   "if [ \"$1\" = -S ]; then cat > '" +
                   (dir_ / "sudo-input").string() +
                   "'; fi\n"
                   "printf '%s' '" +
                   output +
                   "'\n"
                   "exit " +
                   std::to_string(status) + "\n",
               fs::perms(0755));
  }
  std::string calls() { return read_text(dir_ / "calls"); }

  fs::path bin_;
  std::string old_path_;
  InstallTarget target_;
};

// Accepted as a Debian package, while its first 20 bytes alone are not.
const std::string kDeb =
    "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";
// Six leading bytes and 120 filler bytes, 126 in all. The whole string is accepted as an RPM,
// while its first 96 bytes are not.
const std::string kRpm = std::string("\xED\xAB\xEE\xDB\x03\x00", 6) + std::string(120, 'r');

TEST_F(SystemPackageInstall, PkexecInstallsTheWrittenPackage) {
  // pkexec succeeds, so no password dialog or sudo runs; zenity is installed only to show that it
  // is never called.
  stand_in("pkexec", 0);
  stand_in("zenity", 0, "unused\n");
  for (const auto& [kind, payload, call] :
       {std::tuple{PackageKind::Deb, kDeb, "dpkg -i "}, {PackageKind::Rpm, kRpm, "rpm -U "}}) {
    fs::remove(dir_ / "calls");
    target_.kind = kind;
    ASSERT_TRUE(install_update(bytes(payload), target_).has_value());
    const std::string ext = kind == PackageKind::Deb ? "deb" : "rpm";
    const std::string log = calls();
    // pkexec receives the installer command, with a package path inside a new directory under
    // `work` whose name depends on the package kind.
    EXPECT_TRUE(
        log.starts_with(call + (dir_ / "work").string() + "/quarle_cloud_" + ext + "_update"))
        << log;
    EXPECT_TRUE(log.ends_with("/package." + ext + "\n")) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << "only pkexec runs: " << log;
    EXPECT_EQ(read_text(dir_ / "seen-package"), payload);
    EXPECT_TRUE(entries(dir_ / "work", "quarle_cloud_").empty()) << "work directory removed";
  }
}

TEST_F(SystemPackageInstall, FallsBackToAPasswordGivenToSudoOnItsInput) {
  // Exit 126 from pkexec leads to the password fallback, and a cancelled zenity moves on to
  // kdialog.
  stand_in("pkexec", 126);
  stand_in("zenity", 1);  // cancelled
  stand_in("kdialog", 0, "s3cret pass\n");
  stand_in("sudo", 0);
  target_.kind = PackageKind::Deb;
  ASSERT_TRUE(install_update(bytes(kDeb), target_).has_value());
  const std::string log = calls();
  // The log must show zenity, then kdialog, then sudo -S running dpkg, adjacent and in that order.
  EXPECT_NE(log.find("\n--password --title=Authentication Required --text=Enter your password to "
                     "install the update:\n--password Enter your password to install the update:\n"
                     "-S dpkg -i "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << "the password is never an argument";
  // The password reaches sudo on stdin exactly as kdialog printed it, newline included.
  EXPECT_EQ(read_text(dir_ / "sudo-input"), "s3cret pass\n");
  EXPECT_EQ(read_text(dir_ / "seen-package"), kDeb);
}

TEST_F(SystemPackageInstall, ReportsEachFailure) {
  const struct {
    const char* what;
    PackageKind kind;
    std::string payload;
    const char* zenity_output;
    int sudo_status;
    std::string error;
  } cases[] = {
      {"no password", PackageKind::Deb, kDeb, "", 0, "Authentication failed or was cancelled"},
      {"sudo fails, deb", PackageKind::Deb, kDeb, "pw\n", 1, "Failed to install .deb package"},
      {"sudo fails, rpm", PackageKind::Rpm, kRpm, "pw\n", 1, "Failed to install package"},
      {"short deb", PackageKind::Deb, kDeb.substr(0, 20), "pw\n", 0,
       "invalid updater binary format"},
      {"rpm for a deb build", PackageKind::Deb, kRpm, "pw\n", 0, "invalid updater binary format"},
      {"short rpm", PackageKind::Rpm, kRpm.substr(0, 96), "pw\n", 0,
       "invalid updater binary format"},
  };
  // pkexec exits 127 and kdialog gives nothing, so each case depends on zenity and sudo. In the
  // first case zenity exits 0 with empty output, which still counts as no password.
  stand_in("pkexec", 127);
  stand_in("kdialog", 1);
  for (const auto& c : cases) {
    stand_in("zenity", 0, c.zenity_output);
    stand_in("sudo", c.sudo_status);
    target_.kind = c.kind;
    const auto result = install_update(bytes(c.payload), target_);
    ASSERT_FALSE(result.has_value()) << c.what;
    EXPECT_EQ(result.error().message, c.error) << c.what;
    // The work directory is removed on every failure path.
    EXPECT_TRUE(entries(dir_ / "work", "quarle_cloud_").empty()) << c.what;
  }
  target_.kind = PackageKind::Deb;
  // Neither candidate exists. The installer only makes a directory inside an existing candidate,
  // so it fails here.
  target_.work_dir_candidates = {dir_ / "missing", dir_ / "also-missing"};
  EXPECT_EQ(install_update(bytes(kDeb), target_).error().message,
            "failed to create temporary directory");
}

}  // namespace
}  // namespace quarle::update
