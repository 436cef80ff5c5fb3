// Files that a hosted page saves and writes: the real chooser of the program, answered through
// the keyboard as a user would, then writes through the file-system commands, which reach the
// picked files and folders and nothing else.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "harness/xdotool.hpp"
#include "program_fixture.hpp"

namespace quarle::itest {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Starts `expression` (a promise) in the page without waiting; its outcome lands in
// window.__outcome as {ok} or {err}.
std::string started(const std::string& expression) {
  // Clears the previous outcome first, so the poll in through_chooser cannot read the answer of an
  // earlier call. The expression runs inside a then, so a synchronous throw also lands as {err}.
  // An undefined result becomes null because JSON drops undefined keys: {ok: undefined} would come
  // back as {} and never equal ok().
  return "window.__outcome = undefined;"
         "const api = window.__QUARLE__, bridge = window.__QUARLE_INTERNALS__;"
         "Promise.resolve().then(() => " +
         expression +
         ").then((r) => { window.__outcome = {ok: r === undefined ? null : r}; },"
         "        (e) => { window.__outcome = {err: e}; });";
}

// Runs the calls one after another: [expression, ...] of promises; each outcome {ok} or {err}.
// writeRaw(body, path, options) calls write_file with the headers as given.
constexpr const char* kRunAll =
    "const [calls, done] = arguments;"
    "const api = window.__QUARLE__, bridge = window.__QUARLE_INTERNALS__;"
    "const jsonBody = (value) => ({__QUARLE_TO_IPC_KEY__: () => value});"
    "const writeRaw = (body, path, options) => {"
    "  const headers = {};"
    "  if (path !== undefined) headers.path = encodeURIComponent(path);"
    "  if (options !== undefined) headers.options = options;"
    "  return bridge.invoke('plugin:fs|write_file', body, {headers});"
    "};"
    "(async () => {"
    "  const out = [];"
    "  for (const call of calls) {"
    "    out.push(await Promise.resolve().then(() => eval(call))"
    "        .then((r) => ({ok: r === undefined ? null : r}), (e) => ({err: String(e)})));"
    "  }"
    "  done(out);"
    "})();";

// Each test starts with the hosted page loaded, an empty files folder under scratch and a probe of
// the X display, so it can start a dialog call in the page and answer the chooser window by
// keyboard.
class FsDialog : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    start_host();
    // A health check that never answers keeps the program on its start page until the test
    // navigates away itself.
    host->reply("/healthz", harness::Reply::hang());
    host->reply("/page.html", harness::Reply::html("<!doctype html><title>hosted</title>"));
    files = home->scratch() / "files";
    fs::create_directories(files);
    drive();
    // Dialog and file calls are made from the hosted page, so every outcome here is what a page of
    // another origin gets.
    check(session->navigate(kServiceRoot + "page.html"), "navigate");
    x = std::make_unique<harness::X11Probe>(take(harness::X11Probe::open(), "display"));
  }

  // Starts a dialog call, waits for its chooser, answers it with `answer`, returns the outcome.
  json through_chooser(const std::string& call, const std::string& title,
                       const std::function<void(harness::XWindowId)>& answer) {
    // Only starts the call and returns at once: the dialog promise settles only after the chooser
    // is answered, so waiting for it here would block before answer() could run.
    take(session->execute(started(call)), "start");
    const auto chooser = take(x->wait_for_window(title, 20s), "chooser");
    answer(chooser);
    json outcome;
    // window.__outcome is undefined, read back as null, until the call settles; any settled
    // outcome is a non-null object.
    EXPECT_TRUE(eventually([&] {
      outcome = take(session->execute("return window.__outcome ?? null;"), "outcome");
      return !outcome.is_null();
    })) << "no answer from "
        << call;
    // Waiting for the chooser to close keeps a following through_chooser from finding the old
    // window by the same title.
    EXPECT_TRUE(eventually([&] { return !x->find_window(title); }, 10s));
    return outcome;
  }

  // Saves through the chooser: it starts in the folder of `path` with a suggested name (unless
  // the options say otherwise), and the user types the file name over it.
  json save_as(const fs::path& path, json options = json::object()) {
    // For files/picked.bin the chooser opens with files/untitled. ctrl+a selects that suggested
    // name so that typing picked.bin replaces it rather than adding to it.
    if (!options.contains("defaultPath"))
      options["defaultPath"] = (path.parent_path() / "untitled").string();
    return through_chooser(
        "api.dialog.save(" + options.dump() + ")", "Save File", [&](harness::XWindowId chooser) {
          check(harness::press_keys(chooser, {"ctrl+a"}), "select name");
          check(harness::type_text(chooser, path.filename().string()), "type name");
          check(harness::press_keys(chooser, {"Return"}), "save");
        });
  }

  // Picks the folder the chooser starts in (it must be empty, so that nothing in it is selected).
  json pick_folder(const fs::path& folder, bool recursive) {
    // The folder must be empty so that Return accepts the folder itself and does not open a
    // selected entry.
    const json options = {
        {"directory", true}, {"recursive", recursive}, {"defaultPath", folder.string()}};
    return through_chooser("api.dialog.open(" + options.dump() + ")", "Select Folder",
                           [&](harness::XWindowId chooser) {
                             check(harness::press_keys(chooser, {"Return"}), "select");
                           });
  }

  // All expressions go to the page as one array argument; kRunAll runs them in order and records
  // every outcome, so one refusal does not stop the later calls.
  json run_all(const std::vector<std::string>& calls) {
    json list = json::array();
    for (const auto& call : calls) list.push_back(call);
    return take(session->execute_async(kRunAll, json::array({list})), "calls");
  }

  // Makes a JSON string literal of the path, which is also a valid JavaScript string, so quotes or
  // backslashes in a path cannot break the expression.
  static std::string js(const fs::path& path) { return json(path.string()).dump(); }

  fs::path files;
  std::unique_ptr<harness::X11Probe> x;
};

// A file that does not exist reads as an empty string.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The default null matches the {ok: null} that a call resolving to undefined reports.
json ok(const json& value = nullptr) {
  return {{"ok", value}};
}
json err(const std::string& message) {
  return {{"err", message}};
}

TEST_F(FsDialog, TheSavedFileIsWrittenAndNoOtherPath) {
  const auto picked = files / "picked.bin";
  const auto other = files / "other.bin";
  // The suggested name suggested.png is typed over, so the answer is the picked path, not the
  // default.
  ASSERT_EQ(save_as(picked, {{"defaultPath", (files / "suggested.png").string()}}),
            ok(picked.string()));
  // The dialog only returns a path; the file appears with the first write.
  EXPECT_FALSE(fs::exists(picked)) << "the chooser only picks";

  const auto p = js(picked);
  const auto outcomes = run_all({
      "api.fs.writeFile(" + p + ", new Uint8Array([0, 1, 2, 255, 10]))",
      "api.fs.writeFile(" + js(other) + ", new Uint8Array([1]))",
      "api.fs.writeFile(" + js(files / "sub" / ".." / "other.bin") + ", new Uint8Array([1]))",
      "api.fs.writeFile('file://' + " + p + ", new Uint8Array([0, 1, 2, 255, 10]))",
  });
  EXPECT_EQ(outcomes,
            json::array({ok(), err("forbidden path: " + other.string()),
                         err("forbidden path: " + (files / "sub/../other.bin").string()), ok()}));
  // Built with an explicit length of 5, since the expected bytes contain a NUL.
  EXPECT_EQ(contents(picked), std::string("\0\1\2\xff\n", 5));
  EXPECT_FALSE(fs::exists(other));

  // Bodies as JSON arrays, and the options header.
  EXPECT_EQ(run_all({
                "writeRaw(jsonBody([104, 105]), " + p + ")",
                "writeRaw(jsonBody([300]), " + p + ")",
                "writeRaw(jsonBody({a: 1}), " + p + ")",
                "api.fs.writeTextFile(" + p + ", '!', {append: true})",
            }),
            json::array({ok(), err("invalid byte in the data to write: 300"),
                         err("unexpected invoke body"), ok()}));
  // [104, 105] wrote "hi" and the append added "!". The calls with 300, a value outside a byte,
  // and with an object body wrote nothing.
  EXPECT_EQ(contents(picked), "hi!");
  // An options header of 'undefined' counts as no options, so "ok" overwrites the file. createNew
  // fails because the file exists, baseDir 99 is outside 1 to 23, and a call without a path header
  // is refused.
  EXPECT_EQ(
      run_all({"writeRaw(new Uint8Array([111, 107]), " + p + ", 'undefined')",
               "writeRaw(new Uint8Array([1]), " + p + ", '{\"createNew\": true}')",
               "writeRaw(new Uint8Array([1]), " + p + ", '{\"baseDir\": 99}')",
               "writeRaw(new Uint8Array([1]), undefined)"}),
      json::array({ok(),
                   err("failed to open file at path: " + picked.string() +
                       " with error: File exists (os error 17)"),
                   err("invalid args `options` for command `write_file`: invalid value: 99, "
                       "expected one of 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, "
                       "18, 19, 20, 21, 22 or 23"),
                   err("missing file path")}));
  // "ok" shows that the three failed calls left the file as the first one wrote it.
  EXPECT_EQ(contents(picked), "ok");
}

TEST_F(FsDialog, AHandleWritesAtItsPosition) {
  const auto picked = files / "handle.txt";
  ASSERT_EQ(save_as(picked), ok(picked.string()));
  // Each handle write reports the bytes it wrote: 3 for 'abc', then 1 for [100], each at the end
  // of the last, which gives "abcd". Resource id 4000 names no open handle, and opening an
  // unpicked path is refused even with create.
  const auto outcomes = run_all({
      "api.fs.create(" + js(picked) +
          ").then(async (f) => [await f.write('abc'), await f.write(new Uint8Array([100]))])",
      "bridge.invoke('plugin:fs|write', {rid: 4000, data: [1]})",
      "api.fs.open(" + js(files / "elsewhere.txt") + ", {write: true, create: true})",
  });
  EXPECT_EQ(outcomes, json::array({ok(json::array({3, 1})), err("The resource id 4000 is invalid."),
                                   err("forbidden path: " + (files / "elsewhere.txt").string())}));
  EXPECT_EQ(contents(picked), "abcd");
  EXPECT_FALSE(fs::exists(files / "elsewhere.txt"));
}

TEST_F(FsDialog, ACancelledDialogAnswersNullAndAdmitsNothing) {
  const auto suggested = files / "suggested.bin";
  EXPECT_EQ(through_chooser("api.dialog.save({defaultPath: " + js(suggested) + "})", "Save File",
                            [](harness::XWindowId chooser) {
                              check(harness::press_keys(chooser, {"Escape"}), "cancel");
                            }),
            ok());
  // A cancelled save does not admit the path that was only suggested.
  EXPECT_EQ(run_all({"api.fs.writeFile(" + js(suggested) + ", new Uint8Array([1]))"}),
            json::array({err("forbidden path: " + suggested.string())}));
  EXPECT_FALSE(fs::exists(suggested));
}

TEST_F(FsDialog, SeveralFilesPickedThroughAFilterAreEachAdmitted) {
  const auto folder = files / "pick";
  fs::create_directories(folder);
  for (const char* name : {"a.txt", "b.txt", "c.png"}) std::ofstream(folder / name) << "old";
  const json options = {{"multiple", true},
                        {"defaultPath", folder.string()},
                        {"filters", {{{"name", "Text"}, {"extensions", {"txt"}}}}}};
  // The chooser lists only the files the first filter matches; the user selects them all.
  EXPECT_EQ(through_chooser("api.dialog.open(" + options.dump() + ")", "Open File",
                            [](harness::XWindowId chooser) {
                              // ctrl+a selects only the entries the filter lists, so c.png is
                              // never picked.
                              check(harness::press_keys(chooser, {"ctrl+a", "Return"}), "pick");
                            }),
            ok(json::array({(folder / "a.txt").string(), (folder / "b.txt").string()})));
  // c.png lies in the same folder as the picked files but is refused, and keeps "old". A filter
  // without a name and a numeric defaultPath are refused before any chooser opens.
  EXPECT_EQ(run_all({
                "api.fs.writeFile(" + js(folder / "a.txt") + ", 'new')",
                "api.fs.writeFile(" + js(folder / "b.txt") + ", 'new')",
                "api.fs.writeFile(" + js(folder / "c.png") + ", 'new')",
                "api.dialog.open({filters: [{extensions: ['png']}]})",
                "api.dialog.save({defaultPath: 5})",
            }),
            json::array({ok(), ok(), err("forbidden path: " + (folder / "c.png").string()),
                         err("invalid args `options` for command `open`: missing field `name`"),
                         err("invalid args `options` for command `save`: "
                             "type must be string, but is number")}));
  EXPECT_EQ(contents(folder / "a.txt"), "new");
  EXPECT_EQ(contents(folder / "c.png"), "old");
}

TEST_F(FsDialog, PickedFoldersAdmitTheirEntriesOrEverythingBelowAndNothingOutside) {
  const auto deep = files / "deep";
  const auto flat = files / "flat";
  fs::create_directories(deep);
  fs::create_directories(flat);
  // deep is picked recursively and flat is not; each answer is the folder path itself.
  ASSERT_EQ(pick_folder(deep, true), ok(deep.string()));
  ASSERT_EQ(pick_folder(flat, false), ok(flat.string()));
  // Made after the picks, so that the choosers start in empty folders.
  fs::create_directories(deep / "a");
  fs::create_directories(flat / "a");
  fs::create_directories(files / "outside");
  // The link lies inside the recursive pick but points to a folder outside every pick.
  fs::create_directory_symlink(files / "outside", deep / "link");
  std::ofstream(files / "outside" / "kept.txt") << "kept";

  struct Case {
    fs::path path;
    bool allowed;
  };
  // deep admits nested paths and flat only its direct entries. Paths that climb out with .. are
  // refused, as is any path through the link, for an existing file or a new one. files/deeper is a
  // sibling whose name only starts with deep.
  const Case cases[] = {
      {deep / "x.txt", true},
      {deep / "a" / "b.txt", true},
      {flat / "x.txt", true},
      {flat / "a" / "b.txt", false},
      {deep / ".." / "escaped.txt", false},
      {deep / "a" / ".." / ".." / "escaped.txt", false},
      {deep / "link" / "kept.txt", false},
      {deep / "link" / "new.txt", false},
      {files / "deeper" / "x.txt", false},
  };
  std::vector<std::string> calls;
  json expected = json::array();
  for (const auto& c : cases) {
    calls.push_back("api.fs.writeFile(" + js(c.path) + ", 'written')");
    expected.push_back(c.allowed ? ok() : err("forbidden path: " + c.path.string()));
  }
  EXPECT_EQ(run_all(calls), expected);
  // Refused cases are checked by their errors above and by the files below that must stay as they
  // were.
  for (const auto& c : cases) {
    if (c.allowed) {
      EXPECT_EQ(contents(c.path), "written") << c.path;
    }
  }
  EXPECT_EQ(contents(files / "outside" / "kept.txt"), "kept");
  EXPECT_FALSE(fs::exists(files / "outside" / "new.txt"));
  EXPECT_FALSE(fs::exists(files / "escaped.txt"));
}

TEST_F(FsDialog, ALinkPutInPlaceOfAPickedFileIsNotFollowed) {
  const auto picked = files / "report.txt";
  ASSERT_EQ(save_as(picked), ok(picked.string()));
  std::ofstream(files / "target.txt") << "kept";
  // The picked path does not exist yet because the chooser only picks, so the link can take its
  // place.
  fs::create_symlink(files / "target.txt", picked);
  // The open does not follow the link (os error 40), so the target keeps "kept".
  EXPECT_EQ(run_all({"api.fs.writeFile(" + js(picked) + ", 'x')"}),
            json::array({err("failed to open file at path: " + picked.string() +
                             " with error: Too many levels of symbolic links (os error 40)")}));
  EXPECT_EQ(contents(files / "target.txt"), "kept");
}

}  // namespace
}  // namespace quarle::itest
