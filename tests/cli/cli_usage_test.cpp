// The tool's command line: help texts, wrong usage, unusable input files,
// finding the library, and the conversion of typed values and messages.
#include "cli_test.h"

#include <cstdio>

namespace {

const std::vector<std::string> kCommands = {"build", "seal", "send", "verdict", "validate", "keygen", "open", "file"};

class Usage : public CliTest {};

TEST_F(Usage, HelpListsEveryCommandAndEachCommandHasItsOwn) {
  const ToolRun overview = runTool({"--help"});
  EXPECT_EQ(overview.exitCode, 0);
  EXPECT_EQ(overview.err, "");
  for (const std::string& command : kCommands) {
    EXPECT_NE(overview.out.find("\n  " + command + " "), std::string::npos) << command;
    const ToolRun help = runTool({command, "--help"});
    EXPECT_EQ(help.exitCode, 0) << command;
    EXPECT_EQ(help.out.rfind("Usage: tolma " + command + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--library PATH"), std::string::npos) << command;
    EXPECT_EQ(help.err, "") << command;
  }
}

TEST_F(Usage, WrongUsageExitsTwoWithAHintAndNeverShowsThePassword) {
  const std::string secret = "Geheim-5830";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;  // a part of the first line on standard error
  };
  const std::vector<std::string> header = headerOptions();
  const std::vector<Case> cases = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command frobnicate"},
      {{"--verbose", "build"}, "unknown option --verbose"},
      {{"--library"}, "missing value for --library"},
      {{"build", "data.xml", "--verfahren", "Meldung"}, "missing --datenart"},
      {joined({"build"}, header), "build needs DATA.xml"},
      {{"validate", "a.xml", "b.xml"}, "validate takes DOC.xml only, not also b.xml"},
      {{"build", "data.xml", "--colour", "red"}, "unknown option --colour for build"},
      {{"seal", "doc.xml"}, "missing --key-out"},
      {{"seal", "doc.xml", "--key-out"}, "missing value for --key-out"},
      {{"seal", "doc.xml", "--key-out", "a", "--key-out=b"}, "--key-out is given twice"},
      {{"seal", "doc.xml", "--key-out", "a", "--siguser=yes"}, "--siguser takes no value"},
      {{"seal", "doc.xml", "--key-out", "k", "--out", "k"}, "--key-out and --out name the same file"},
      {{"keygen", "--key-out", "key.txt"}, "missing --cert-out"},
      {{"send", "s.xml", "--key", "k", "--proxy-password", secret}, "never taken on the command line"},
      {{"send", "s.xml", "--key", "k", "--proxy-password=" + secret}, "never taken on the command line"},
      {{"send", "s.xml", "--key", "k", "--target", "127.0.0.1"}, "--target takes HOST:PORT"},
      {{"send", "s.xml", "--key", "k", "--target", "127.0.0.1:0/Varnek2/EMS"}, "port must be a number"},
      {{"send", "s.xml", "--key", "k", "--proxy", "127.0.0.1:70000"}, "port must be a number"},
      {{"send", "s.xml", "--key", "k", "--proxy-user", "u"}, "--proxy-user needs --proxy"},
      {{"send", "s.xml", "--key", "k", "--proxy", "127.0.0.1:3128", "--proxy-password-env", "P"},
       "a proxy password needs --proxy-user"},
      {{"send", "s.xml", "--key", "k", "--proxy", "127.0.0.1:3128", "--proxy-user", "u", "--proxy-password-env", "P",
        "--proxy-password-file", "f"},
       "not both"},
      {{"send", "s.xml", "--key", "k", "--proxy", "127.0.0.1:3128", "--proxy-user", "u", "--proxy-password-env",
        "TOLMA_TEST_UNSET_PASSWORD"},
       "TOLMA_TEST_UNSET_PASSWORD of --proxy-password-env is not set"},
      {{"send", "s.xml", "--key", "k", "--trace", "t.txt", "--trace-level", "high"}, "--trace-level takes a number"},
      {{"send", "s.xml", "--key", "k", "--trace-level", "9"}, "--trace-level needs --trace"},
  };
  for (const Case& wrong : cases) {
    const ToolRun run = runTool(wrong.arguments);
    std::string command;
    for (const std::string& argument : wrong.arguments) {
      command += argument + " ";
    }
    EXPECT_EQ(run.exitCode, 2) << command << run.err;
    EXPECT_EQ(run.out, "") << command;
    EXPECT_EQ(run.err.rfind("tolma: ", 0), 0u) << command << run.err;
    EXPECT_NE(run.err.find(wrong.message), std::string::npos) << command << run.err;
    EXPECT_NE(run.err.find("--help'"), std::string::npos) << command << run.err;
    EXPECT_EQ(run.err.find(secret), std::string::npos) << command << run.err;
  }
  EXPECT_EQ(folderEntries(), std::vector<std::string>{});
}

TEST_F(Usage, UnusableInputFilesExitTwoAndWriteNothing) {
  writeDataFile();
  write("empty.xml", "");
  write("nul.xml", std::string("<Dat\0enTeil>", 12));
  write("short.key", std::string(47, 'a') + "\n");
  write("nothex.key", std::string(46, 'a') + "g0\n");
  write("long.key", std::string(48, 'a') + " 00\n");
  write("sealed.xml", "<Varnek><DatenTeil>x</DatenTeil></Varnek>");
  write("empty-password.txt", "\n");
  write("lines-password.txt", "Geheim\nzweite Zeile\n");
  const std::vector<std::string> proxy = {"--proxy", "127.0.0.1:3128", "--proxy-user", "u"};
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases = {
      {joined({"build", path("missing.xml")}, headerOptions()),
       "cannot read " + path("missing.xml") + ": No such file or directory"},
      {joined({"build", dir_.path()}, headerOptions()), "cannot read " + dir_.path() + ": Is a directory"},
      {joined({"build", path("empty.xml")}, headerOptions()), path("empty.xml") + " is empty"},
      {joined({"build", path("nul.xml")}, headerOptions()), "holds a NUL byte (byte 5), but a text is needed"},
      {joined({"build", path("data.xml"), "--transportschluessel", path("missing.pem")}, headerOptions()),
       "cannot read " + path("missing.pem")},
      {{"send", path("sealed.xml"), "--key", path("short.key")}, "not a session key file"},
      {{"send", path("sealed.xml"), "--key", path("nothex.key")}, "not a session key file"},
      {{"send", path("sealed.xml"), "--key", path("long.key")}, "not a session key file"},
      {joined(
           {"send", path("sealed.xml"), "--key", path("long.key"), "--proxy-password-file", path("empty-password.txt")},
           proxy),
       "holds no password"},
      {joined(
           {"send", path("sealed.xml"), "--key", path("long.key"), "--proxy-password-file", path("lines-password.txt")},
           proxy),
       "holds more than one line"},
      {{"open", path("sealed.xml"), "--cert", path("empty.xml"), "--key", path("short.key")},
       path("empty.xml") + " is empty"},
      {{"verdict", path("missing.xml")}, "cannot read " + path("missing.xml")},
  };
  const std::vector<std::string> before = folderEntries();
  for (const Case& unusable : cases) {
    std::vector<std::string> arguments = unusable.arguments;
    if (arguments[0] != "verdict") {
      arguments.insert(arguments.end(), {"--out", path("out.xml")});
    }
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.exitCode, 2) << unusable.message << "\n" << run.err;
    // One line, no hint to --help: the command line was right.
    EXPECT_EQ(run.err.rfind("tolma: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find(unusable.message), std::string::npos) << unusable.message << "\n" << run.err;
    EXPECT_EQ(run.err.find("Geheim"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(folderEntries(), before);
}

TEST_F(Usage, TheLibraryIsTakenFromTheOptionTheEnvironmentOrTheRunPath) {
  writeDataFile();
  const std::vector<std::string> build = joined({"build", path("data.xml")}, headerOptions());
  const std::string nowhere = path("nowhere/libtolma.so");
  struct Case {
    std::vector<std::string> arguments;
    EnvironmentChanges environment;
    int exitCode;
    std::string message;  // on standard error; empty: none
  };
  const std::vector<Case> cases = {
      {build, {}, 0, ""},  // through the run path
      {joined({"--library", TOLMA_LIBRARY_FILE}, build), {}, 0, ""},
      {joined(build, {"--library=" TOLMA_LIBRARY_FILE}), {{"TOLMA_LIBRARY", nowhere}}, 0, ""},
      {build, {{"TOLMA_LIBRARY", TOLMA_LIBRARY_FILE}}, 0, ""},
      {build, {{"TOLMA_LIBRARY", nowhere}}, 5, "tolma: cannot load the library " + nowhere + ": "},
      {joined({"--library", nowhere}, build), {}, 5, "tolma: cannot load the library " + nowhere + ": "},
      {joined({"--library", NOT_TOLMA_PATH}, build),
       {},
       5,
       std::string("tolma: the library ") + NOT_TOLMA_PATH + " lacks the function NivraInit\n"},
      {joined({"--library", nowhere}, {"build", "--help"}), {}, 0, ""},
  };
  for (const Case& lookup : cases) {
    const ToolRun run = runTool(lookup.arguments, lookup.environment);
    EXPECT_EQ(run.exitCode, lookup.exitCode) << lookup.arguments[0] << " " << run.err;
    if (lookup.message.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.rfind(lookup.message, 0), 0u) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(Usage, TypedValuesAreConvertedFromTheTerminalsCharacterSet) {
  writeDataFile();
  const std::vector<std::string> build = {"build", path("data.xml"), "--out", path("doc.xml")};
  // The euro sign has an ISO-8859-15 byte of its own.
  const ToolRun euro = runTool(joined(build, headerOptions("--datenart", "\xe2\x82\xac-Bericht")));
  ASSERT_EQ(euro.exitCode, 0) << euro.err;
  const std::string document = readFile(path("doc.xml"));
  EXPECT_NE(document.find("<DatenArt>\xa4-Bericht</DatenArt>"), std::string::npos) << document;
  EXPECT_NE(document.find("<DatenLieferant>" + kSupplierInDocument + "</DatenLieferant>"), std::string::npos);
  EXPECT_NE(document.find("<DatenTeil>" + kDataPart + "</DatenTeil>"), std::string::npos);
  std::remove(path("doc.xml").c_str());

  struct Case {
    std::string locale;
    std::string value;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"C.UTF-8", "\xc4\x80", "holds the character U+0100, which ISO-8859-15 cannot represent"},
      // The currency sign of Latin-1 gave way to the euro sign.
      {"C.UTF-8", "\xc2\xa4", "holds the character U+00A4, which ISO-8859-15 cannot represent"},
      {"C.UTF-8", "K\xfchn", "is not valid text in the terminal's character set (byte 2)"},
      {"C", "K\xc3\xbchn",
       "is not valid text in the terminal's character set (byte 2); the locale names the character set "
       "ANSI_X3.4-1968 (ASCII): run the tool in a UTF-8 locale, e.g. LC_ALL=C.UTF-8"},
  };
  for (const Case& refused : cases) {
    const ToolRun run =
        runTool(joined(build, headerOptions("--datenart", refused.value)), {{"LC_ALL", refused.locale}});
    EXPECT_EQ(run.exitCode, 2) << refused.message;
    EXPECT_EQ(run.err.rfind("tolma: the value of --datenart " + refused.message + "\n", 0), 0u) << run.err;
    EXPECT_FALSE(exists(path("doc.xml")));
  }
}

// Cron jobs and containers run in the C locale, whose character set is
// ASCII: a value with an umlaut is refused there with a hint to a UTF-8
// locale, which a locale that merely holds a wrong byte does not get.
TEST_F(Usage, AValueRefusedInAnAsciiLocaleGetsAHintToAUtf8Locale) {
  writeDataFile();
  const std::vector<std::string> build = {"build", path("data.xml"), "--out", path("doc.xml")};
  const std::string refused =
      "tolma: the value of --datenart is not valid text in the terminal's character set (byte 3)";
  const std::string hint =
      "; the locale names the character set ANSI_X3.4-1968 (ASCII): run the tool in a UTF-8 locale, e.g. "
      "LC_ALL=C.UTF-8\n";
  const EnvironmentChanges noLocale = {
      {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", std::nullopt}, {"LANGUAGE", std::nullopt}};
  for (const EnvironmentChanges& environment : {noLocale, EnvironmentChanges{{"LC_ALL", std::string("POSIX")}}}) {
    const ToolRun run = runTool(joined(build, headerOptions("--datenart", "Gr\xc3\xbc\xc3\237e")), environment);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.rfind(refused + hint, 0), 0u) << run.err;
  }
  // A byte that is wrong in a UTF-8 locale gets no hint.
  const ToolRun utf8 = runTool(joined(build, headerOptions("--datenart", "Gr\xfc\337e")));
  EXPECT_EQ(utf8.exitCode, 2);
  EXPECT_EQ(utf8.err.rfind(refused + "\n", 0), 0u) << utf8.err;
  EXPECT_FALSE(exists(path("doc.xml")));
}

}  // namespace

namespace {

TEST_F(Usage, ConveniencesOfACommandLineTool) {
  const ToolRun version = runTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("tolma ", 0), 0u) << version.out;
  EXPECT_EQ(runTool({"help", "seal"}).out, runTool({"seal", "--help"}).out);
  EXPECT_EQ(runTool({"help"}).out, runTool({"--help"}).out);
  EXPECT_EQ(runTool({"help", "frobnicate"}).exitCode, 2);

  // "-" is standard input for an input file and standard output for --out.
  RunOptions input;
  input.standardInput = "<Anmeldung><DatenTeil>1</DatenTeil></Anmeldung>";
  const ToolRun piped = runToolWith(joined({"build", "-", "-o", "-"}, headerOptions()), input);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_NE(piped.out.find("<DatenTeil>1</DatenTeil>"), std::string::npos) << piped.out;
  writeDataFile();
  const ToolRun twice = runToolWith({"seal", "-", "--key-out", "-"}, input);
  EXPECT_EQ(twice.exitCode, 2);
  EXPECT_NE(twice.err.find("two outputs go to standard output"), std::string::npos) << twice.err;
}

TEST_F(Usage, DataFilesInAnotherEncodingAreToldApart) {
  const std::string body = "<Anmeldung><DatenTeil><Name>M\xc3\xbcller</Name></DatenTeil></Anmeldung>";
  write("declared.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body);
  write("undeclared.xml", body);
  const ToolRun declared = runTool(joined({"build", path("declared.xml"), "--out", path("doc.xml")}, headerOptions()));
  EXPECT_EQ(declared.exitCode, 2);
  EXPECT_NE(declared.err.find("declares the encoding UTF-8"), std::string::npos) << declared.err;
  EXPECT_FALSE(exists(path("doc.xml")));
  const ToolRun undeclared =
      runTool(joined({"build", path("undeclared.xml"), "--out", path("doc.xml")}, headerOptions()));
  EXPECT_EQ(undeclared.exitCode, 0) << undeclared.err;
  EXPECT_EQ(undeclared.err.rfind("tolma: warning: " + path("undeclared.xml") + " looks like UTF-8", 0), 0u)
      << undeclared.err;
}

TEST_F(Usage, TargetsAreParsedWhole) {
  struct Case {
    std::string target;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080", "without a scheme such as http://"},
      {":8080", "needs a host before the colon"},
      {"127.0.0.1:80:90", "more than one colon"},
      {"127.0.0.1:8080/Varnek2/E MS", "the path may not hold blanks"},
  };
  for (const Case& wrong : cases) {
    const ToolRun run = runTool({"send", "s.xml", "--key", "k", "--target", wrong.target});
    EXPECT_EQ(run.exitCode, 2) << wrong.target;
    EXPECT_EQ(run.err.rfind("tolma: --target", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(wrong.message), std::string::npos) << run.err;
  }
}

}  // namespace
