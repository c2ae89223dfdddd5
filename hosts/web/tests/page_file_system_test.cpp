// The page's file system under the application file writer: a completed
// file is offered once, under its own name, with its bytes exact, and
// nothing stays behind; a failure offers nothing.
#include "hosts/web/page_file_system.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/file_writer.hpp"

namespace {

using forms::FileError;
using forms::FileHandle;
using hosts::web::PageFileSystem;

struct Offered {
  std::string name;
  std::string bytes;
  friend bool operator==(const Offered&, const Offered&) = default;
};

struct Recorder {
  std::vector<Offered> offered;
  PageFileSystem fs{[this](const std::string& name, std::string_view bytes) {
    offered.push_back({name, std::string(bytes)});
  }};
};

TEST(PageFileSystem, ACompletedFileIsOfferedOnceWithItsExactBytes) {
  struct Case {
    const char* name;
    std::string fileName;
    std::string content;
  };
  const std::vector<Case> cases = {
      {"CP437 text with CR LF", "AB-ZPH.APP", "      \xDA\xC4\xCD\xBF\r\nZ\xEEPHRiON\r\n"},
      {"bytes a string of text would lose", "X-ZPH.APP", std::string("a\0b\x80\xFF\r\n", 7)},
      {"an empty handle's name", "-ZPH.APP", "\r\n"},
      {"a name with a glyph in UTF-8", "\xC3\xA9T-ZPH.APP", "x\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder page;
    EXPECT_EQ(forms::replaceFile(page.fs, c.fileName, c.content), std::nullopt);
    EXPECT_EQ(page.offered, (std::vector<Offered>{{c.fileName, c.content}}));
    EXPECT_TRUE(page.fs.files().empty()) << "no temporary file is left";
  }
}

TEST(PageFileSystem, TwoFormsOfOneNameAreOfferedEachInFull) {
  Recorder page;
  ASSERT_EQ(forms::replaceFile(page.fs, "AB-ZPH.APP", "a longer first file\r\n"), std::nullopt);
  ASSERT_EQ(forms::replaceFile(page.fs, "AB-ZPH.APP", "short\r\n"), std::nullopt);
  EXPECT_EQ(page.offered, (std::vector<Offered>{{"AB-ZPH.APP", "a longer first file\r\n"},
                                                {"AB-ZPH.APP", "short\r\n"}}));
}

TEST(PageFileSystem, CallsOnWhatIsNotThereFailAndOfferNothing) {
  Recorder page;
  FileHandle file{};
  ASSERT_EQ(page.fs.createNew(".tmp", {}, file), FileError::None);
  EXPECT_EQ(page.fs.createNew(".tmp", {}, file), FileError::Exists);
  EXPECT_EQ(page.fs.replace(".other", "AB-ZPH.APP"), FileError::NotFound);
  EXPECT_EQ(page.fs.remove(".other"), FileError::NotFound);

  FileHandle directory{};
  ASSERT_EQ(page.fs.openDirectory(directory), FileError::None);
  std::size_t written = 1;
  EXPECT_EQ(page.fs.write(directory, "x", written), FileError::Other) << "the directory";
  EXPECT_EQ(written, 0u);
  ASSERT_EQ(page.fs.close(file), FileError::None);
  EXPECT_EQ(page.fs.write(file, "x", written), FileError::Other) << "a closed file";
  EXPECT_EQ(page.fs.close(file), FileError::Other) << "closed twice";
  EXPECT_TRUE(page.offered.empty());
}

}  // namespace
