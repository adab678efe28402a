// Publication of the file classes to the desktop, with and without the
// xdg-utils tools, in a temporary home. Needs the test main's QApplication
// (the icons are drawn).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "install/setup/registry_entries.h"
#include "platform/scoped_xdg_home.h"

namespace fs = std::filesystem;

namespace tesmo::setup {
namespace {

// Gives an empty string for a file that cannot be opened, so a missing file fails the find checks
// instead of throwing.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each test runs once with XdgTools::Use and once with XdgTools::Ignore.
class PublishTest : public ::testing::TestWithParam<XdgTools> {
 protected:
  // Each test gets its own temporary home, so published files do not mix between tests.
  ScopedXdgHome home;
};

TEST_P(PublishTest, TypesHandlersAndIconsAreWritten) {
  // The destination holds a blank and ends in "/", so the expected Exec line checks both the
  // quoting and that no "/" is doubled.
  const auto failures = publishFileClasses(home.root + "/my tesmo/", GetParam());
  const std::string data = home.dataHome();

  const std::string package = slurp(data + "/mime/packages/tesmo-filetypes.xml");
  EXPECT_NE(package.find("<glob pattern=\"*.prg\"/>"), std::string::npos);
  EXPECT_NE(package.find("<glob pattern=\"*.tpj\"/>"), std::string::npos);

  const std::string prg = slurp(data + "/applications/tesmo-tesmoide-prg.desktop");
  EXPECT_NE(prg.find("\nExec=\"" + home.root + "/my tesmo/tesmodde\" --start \"" + home.root +
                     "/my tesmo/tesmoide\" -- PRG %f\n"),
            std::string::npos)
      << prg;
  EXPECT_NE(prg.find("\nMimeType=text/x-tesmo-source;\n"), std::string::npos);
  const std::string tpj = slurp(data + "/applications/tesmo-tesmoide-tpj.desktop");
  EXPECT_NE(tpj.find(" -- TPJ %f\n"), std::string::npos) << tpj;
  EXPECT_NE(tpj.find("\nMimeType=application/x-tesmo-project;\n"), std::string::npos);

  for (const char* icon : {"mimetypes/text-x-tesmo-source.png", "mimetypes/application-x-tesmo-project.png",
                           "apps/tesmo-tesmoide.png"}) {
    const std::string bytes = slurp(data + "/icons/hicolor/48x48/" + icon);
    // The eight-byte PNG signature shows the icon was encoded, not just created.
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n") << icon;
  }

  if (GetParam() == XdgTools::Ignore) {
    // Without xdg-mime nothing can make the handlers the defaults: reported, not fatal.
    EXPECT_EQ(failures.size(), 2u);
    // rfind at position 0 is a prefix test.
    for (const auto& f : failures) EXPECT_EQ(f.rfind("Cannot make tesmo-tesmoide-", 0), 0u) << f;
  } else if (failures.empty()) {
    const std::string defaults = slurp(home.configHome() + "/mimeapps.list");
    EXPECT_NE(defaults.find("text/x-tesmo-source=tesmo-tesmoide-prg.desktop"), std::string::npos) << defaults;
  }
}

TEST_P(PublishTest, FailuresAreReportedAndTheRestIsStillPublished) {
  fs::create_directories(home.dataHome());
  // A plain file named applications stands where the desktop entries' directory must go.
  std::ofstream(home.dataHome() + "/applications") << "a file where the directory should be";
  const auto failures = publishFileClasses(home.root + "/tesmo", GetParam());
  // Only the desktop entry failure is required; the MIME package and icons, in other directories,
  // must still be written.
  EXPECT_NE(std::find(failures.begin(), failures.end(), "Cannot write the desktop entry tesmo-tesmoide-prg.desktop"),
            failures.end());
  EXPECT_TRUE(fs::exists(home.dataHome() + "/mime/packages/tesmo-filetypes.xml"));
  EXPECT_TRUE(fs::exists(home.dataHome() + "/icons/hicolor/48x48/apps/tesmo-tesmoide.png"));
}

// Names the two runs Tools and OwnFiles.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutXdgTools, PublishTest, ::testing::Values(XdgTools::Use, XdgTools::Ignore),
                         [](const auto& info) { return info.param == XdgTools::Use ? "Tools" : "OwnFiles"; });

}  // namespace
}  // namespace tesmo::setup
