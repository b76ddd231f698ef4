// The tool's user documentation against its help texts, which are the
// truth: the manual page documents every command and, in the command's
// section, every option of its --help; the manual page, README.md and
// docs/api.md carry the exit statuses of tolma --help word for word. And the
// bash completion, called in bash as completion calls it.
#include "cli_test.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    result.push_back(line);
  }
  return result;
}

// Runs of blanks and line ends as one blank, none at either end.
std::string normalised(const std::string& text) {
  std::string result;
  for (const char c : text) {
    if (std::isspace(static_cast<unsigned char>(c)) == 0) {
      result += c;
    } else if (!result.empty() && result.back() != ' ') {
      result += ' ';
    }
  }
  if (!result.empty() && result.back() == ' ') {
    result.pop_back();
  }
  return result;
}

// True when `text` holds the option `name` as a whole word: "--key" is not
// found in "--key-out".
bool namesOption(const std::string& text, const std::string& name) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    if (end == text.size() || (std::isalnum(static_cast<unsigned char>(text[end])) == 0 && text[end] != '-')) {
      return true;
    }
  }
  return false;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// ---- the help texts

// The lines of a help section: the indented lines behind the line that
// starts with `title`, up to the next line that is not indented.
std::vector<std::string> helpSection(const std::string& help, const std::string& title) {
  std::vector<std::string> section;
  bool inside = false;
  for (const std::string& line : lines(help)) {
    if (line.rfind(title, 0) == 0) {
      inside = true;
    } else if (inside && !line.empty() && line[0] == ' ') {
      section.push_back(line);
    } else if (inside) {
      break;
    }
  }
  return section;
}

// The option names of a help text's "Options:" lines ("  --out FILE  ...",
// also "  -o, --out FILE  ...").
std::vector<std::string> helpOptions(const std::string& help) {
  std::vector<std::string> names;
  for (const std::string& line : helpSection(help, "Options:")) {
    size_t at = line.find_first_not_of(' ');
    if (line.compare(at, 1, "-") == 0 && line.compare(at, 2, "--") != 0 && line.compare(at + 2, 2, ", ") == 0) {
      at += 4;
    }
    if (line.compare(at, 2, "--") == 0) {
      const size_t end =
          line.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-", at + 2);
      names.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    }
  }
  return names;
}

std::vector<std::string> toolCommands(const std::string& help) {
  std::vector<std::string> names;
  for (const std::string& line : helpSection(help, "Commands:")) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    names.push_back(name);
  }
  return names;
}

// The exit-status lines as "N TEXT", whitespace normalised; a line that is
// indented further continues the status above it.
std::vector<std::string> exitStatuses(const std::string& help) {
  std::vector<std::string> statuses;
  for (const std::string& line : helpSection(help, "Exit status")) {
    const size_t number = line.find_first_not_of(' ');
    const size_t behind = line.find_first_not_of("0123456789", number);
    if (behind != number && behind != std::string::npos && line[behind] == ' ') {
      statuses.push_back(normalised(line));
    } else if (!statuses.empty()) {
      statuses.back() += " " + normalised(line);
    }
  }
  return statuses;
}

// ---- the manual page

std::vector<std::string> macroArguments(const std::string& text) {
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  bool any = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) {
        arguments.push_back(current);
      }
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  if (any) {
    arguments.push_back(current);
  }
  return arguments;
}

std::string withoutEscapes(std::string text) {
  static const std::vector<std::pair<std::string, std::string>> escapes = {
      {"\\-", "-"}, {"\\fB", ""}, {"\\fI", ""},          {"\\fR", ""},          {"\\fP", ""},          {"\\%", ""},
      {"\\&", ""},  {"\\c", ""},  {"\\(:u", "\xc3\xbc"}, {"\\(:o", "\xc3\xb6"}, {"\\(:a", "\xc3\xa4"}, {"\\e", "\\"},
  };
  for (const auto& escape : escapes) {
    for (size_t at = text.find(escape.first); at != std::string::npos;
         at = text.find(escape.first, at + escape.second.size())) {
      text.replace(at, escape.first.size(), escape.second);
    }
  }
  return text;
}

// The words a reader sees of roff source lines: font macros give their
// arguments (the alternating ones run together), .SY its command, and the
// other requests nothing.
std::string roffText(const std::vector<std::string>& source) {
  static const std::set<std::string> fontMacros = {"B", "I", "SM", "SB"};
  static const std::set<std::string> alternatingMacros = {"BR", "RB", "BI", "IB", "IR", "RI"};
  std::string text;
  for (const std::string& line : source) {
    if (line.empty() || line[0] != '.') {
      text += withoutEscapes(line) + "\n";
      continue;
    }
    const size_t blank = line.find(' ');
    const std::string macro = line.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
    const std::vector<std::string> arguments =
        macroArguments(blank == std::string::npos ? std::string() : line.substr(blank + 1));
    std::string joined;
    for (const std::string& argument : arguments) {
      const bool together = alternatingMacros.count(macro) != 0;
      joined += (joined.empty() || together ? "" : " ") + argument;
    }
    if (fontMacros.count(macro) != 0 || alternatingMacros.count(macro) != 0 || macro == "SY") {
      text += withoutEscapes(joined) + "\n";
    } else {
      text += "\n";
    }
  }
  return text;
}

// The manual page's sections and subsections by title ("SH EXIT STATUS",
// "SS build"), each its source lines behind the heading up to the next
// heading.
std::map<std::string, std::vector<std::string>> manSections(const std::string& page) {
  std::map<std::string, std::vector<std::string>> sections;
  std::vector<std::string>* current = nullptr;
  for (const std::string& line : lines(page)) {
    if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0) {
      std::string title;
      for (const std::string& word : macroArguments(line.substr(4))) {
        title += (title.empty() ? "" : " ") + word;
      }
      current = &sections[line.substr(1, 2) + " " + title];
    } else if (current != nullptr) {
      current->push_back(line);
    }
  }
  return sections;
}

// The tags of a section's .TP items ("--out FILE", "3").
std::vector<std::string> itemTags(const std::vector<std::string>& section) {
  std::vector<std::string> tags;
  for (size_t at = 0; at + 1 < section.size(); ++at) {
    if (section[at] == ".TP") {
      tags.push_back(normalised(roffText({section[at + 1]})));
    }
  }
  return tags;
}

class Documentation : public CliTest {
 protected:
  const std::string toolHelp_ = runTool({"--help"}).out;
  const std::string page_ = readFile(sourcePath("docs/man/tolma.1"));
  const std::map<std::string, std::vector<std::string>> sections_ = manSections(page_);

  const std::vector<std::string>& section(const std::string& title) {
    static const std::vector<std::string> none;
    const auto found = sections_.find(title);
    EXPECT_NE(found, sections_.end()) << "the manual page has no " << title;
    return found == sections_.end() ? none : found->second;
  }
};

TEST_F(Documentation, TheManualPageDocumentsEveryCommandWithEachOfItsOptions) {
  const std::vector<std::string> commands = toolCommands(toolHelp_);
  ASSERT_GE(commands.size(), 8u) << toolHelp_;
  // The options of the tool as a whole are every command's too; the page
  // documents them once, under OPTIONS.
  const std::vector<std::string> toolOptions = helpOptions(toolHelp_);
  ASSERT_FALSE(toolOptions.empty()) << toolHelp_;
  const std::string optionsText = roffText(section("SH OPTIONS"));
  for (const std::string& option : toolOptions) {
    EXPECT_TRUE(namesOption(optionsText, option)) << option << " is missing under OPTIONS";
  }

  for (const std::string& command : commands) {
    if (command == "help") {
      // Its only argument is a command's name; "tolma help --help" asks for
      // the help of a command "--help".
      section("SS help");
      continue;
    }
    const ToolRun help = runTool({command, "--help"});
    ASSERT_EQ(help.exitCode, 0) << command << ": " << help.err;
    const std::vector<std::string>& source = section("SS " + command);
    const std::string text = roffText(source);
    const std::vector<std::string> options = helpOptions(help.out);
    for (const std::string& option : options) {
      if (!contains(toolOptions, option)) {
        EXPECT_TRUE(namesOption(text, option)) << option << " of " << command << " is missing in its section";
      }
    }
    // An option the page describes that the command has not is stale.
    for (const std::string& tag : itemTags(source)) {
      const std::string name = tag.substr(0, tag.find(' '));
      EXPECT_TRUE(contains(options, name)) << "the section of " << command << " describes " << name << ", which tolma "
                                           << command << " --help does not list";
    }
  }
  // And no section for a command the tool has not.
  for (const auto& entry : sections_) {
    const std::string title = entry.first;
    const bool isCommand = title.rfind("SS ", 0) == 0 && title.find(' ', 3) == std::string::npos &&
                           std::islower(static_cast<unsigned char>(title[3])) != 0;
    if (isCommand) {
      EXPECT_TRUE(contains(commands, title.substr(3)))
          << "the manual page has a section for " << title.substr(3) << ", which tolma --help does not list";
    }
  }
}

TEST_F(Documentation, ManualPageReadmeAndReferenceGiveTheExitStatusesOfTheHelp) {
  const std::vector<std::string> statuses = exitStatuses(toolHelp_);
  ASSERT_GE(statuses.size(), 3u) << toolHelp_;

  const std::vector<std::string>& exitSection = section("SH EXIT STATUS");
  const std::string manText = " " + normalised(roffText(exitSection)) + " ";
  std::vector<std::string> numbers;
  for (const std::string& status : statuses) {
    numbers.push_back(status.substr(0, status.find(' ')));
  }
  EXPECT_EQ(itemTags(exitSection), numbers) << "the manual page's EXIT STATUS lists other numbers";

  const std::map<std::string, std::string> documents = {
      {"docs/man/tolma.1", manText},
      {"README.md", " " + normalised(readFile(sourcePath("README.md"))) + " "},
      {"docs/api.md", " " + normalised(readFile(sourcePath("docs/api.md"))) + " "},
  };
  for (const auto& document : documents) {
    for (const std::string& status : statuses) {
      EXPECT_NE(document.second.find(" " + status + " "), std::string::npos)
          << document.first << " lacks the exit status line\n  " << status;
    }
  }
}

// ---- the bash completion

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

class Completion : public CliTest {
 protected:
  // What the completion offers, sorted, for the command line `words` (the
  // last one being typed) of the built tool, run in the test's folder.
  std::vector<std::string> complete(const std::vector<std::string>& words) const {
    std::string command = "cd " + shellQuoted(dir_.path()) +
                          " && bash --norc --noprofile -c 'source \"$0\"; COMP_WORDS=(\"$@\");"
                          " COMP_CWORD=$(($# - 1)); _tolma; printf \"%s\\n\" \"${COMPREPLY[@]}\"' " +
                          shellQuoted(sourcePath("packaging/bash-completion/tolma")) + " " +
                          shellQuoted(TOLMA_TOOL_PATH);
    for (const std::string& word : words) {
      command += " " + shellQuoted(word);
    }
    std::string output;
    EXPECT_EQ(runCommand(command, &output), 0) << command;
    std::vector<std::string> offered;
    for (const std::string& line : lines(output)) {
      if (!line.empty()) {
        offered.push_back(line);
      }
    }
    std::sort(offered.begin(), offered.end());
    return offered;
  }
};

TEST_F(Completion, OffersCommandsOptionsAndFileNamesFromTheToolsHelp) {
  write("answer.xml", "x");
  write("another.txt", "x");
  write("sealed.xml", "x");
  using Words = std::vector<std::string>;
  struct Case {
    Words words;
    Words offered;
  };
  const std::vector<Case> cases = {
      {{"se"}, {"seal", "send"}},
      {{"--library", "lib.so", "se"}, {"seal", "send"}},  // behind the tool's option
      {{"keygen", "--c"}, {"--cert-out", "--cn", "--country"}},
      {{"open", "--c"}, {"--cert"}},  // the options of the command on the line only
      {{"verdict", "an"}, {"another.txt", "answer.xml"}},
      {{"send", "sealed.xml", "--key", "an"}, {"another.txt", "answer.xml"}},  // a KEYFILE
      {{"send", "sealed.xml", "--out", "=", "s"}, {"sealed.xml"}},             // --out=FILE
      {{"send", "sealed.xml", "--proxy-user", "a"}, {}},                       // a value, not a file
      {{"seal", "--", "--o"}, {}},                                             // no options behind --
  };
  for (const Case& line : cases) {
    std::string typed;
    for (const std::string& word : line.words) {
      typed += " " + word;
    }
    EXPECT_EQ(complete(line.words), line.offered) << "tolma" << typed << "<TAB>";
  }
}

}  // namespace
