// The App Generator in a web page: the menu, the forms and the closing
// screen on the page's canvas, or, in the page's text version, the same
// forms line by line as plain mode asks them; each completed application
// file offered as a download. When the program ends its last screen stays,
// and the page offers to start again.
#include <string>
#include <string_view>

#include "console/console.hpp"
#include "console/emergency.hpp"
#include "hosts/web/page.hpp"
#include "hosts/web/page_file_system.hpp"
#include "hosts/web/text_page.hpp"
#include "hosts/web/web_host.hpp"
#include "menu/menu.hpp"
#include "plain/plain_mode.hpp"

namespace {

void offerDownload(const std::string& name, std::string_view bytes) {
  appgen_page_download(name.data(), name.size(),
                       reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main() {
  hosts::web::WebHost host;
  for (;;) {
    // A page has no signals and no terminal to give back, and a temporary
    // file lives in its memory, where the writer's own guard removes it.
    const int status = console::emergency::runGuarded({}, [&host] {
      hosts::web::PageFileSystem files(offerDownload);
      if (appgen_page_version() == hosts::web::kTextVersion) {
        hosts::web::TextPage text;
        return plain::runPlainMode(text, plain::Charset::Utf8, files);
      }
      console::Console con(host);
      return menu::runProgram(con, files);
    });
    host.waitForRestart(status);
  }
}
