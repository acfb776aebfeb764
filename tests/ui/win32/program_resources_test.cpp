// TandorUpdate.exe's resources, read from the built program as a data file: the firmware package
// under its resource ids, byte for byte as in the package folder; the string table with every
// text of the program's table; the dialog template, the icon (the program's first), the bitmap,
// the manifest and the version.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "app/dialog_controls.h"
#include "app/ui_strings.h"
#include "package/package_table.h"
#include "platform/resources.h"
#include "platform/win32/wide_text.h"
#include "ui/win32/resource_ids.h"

namespace tandor {
namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, which the
// package test then rejects.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProgramResourcesTest : public ::testing::Test {
 protected:
  // Maps the built program once for the whole suite as a data file, so its resources can be read
  // without running any of its code; if loading fails, module_ stays null.
  static void SetUpTestSuite() {
    const std::wstring path = std::filesystem::absolute(TANDOR_UPDATE_EXE).wstring();
    module_ = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  }
  // Runs once after the last test; the handle is reset so a later run of the suite starts from
  // null again.
  static void TearDownTestSuite() {
    if (module_ != nullptr) ::FreeLibrary(module_);
    module_ = nullptr;
  }
  // Stopping here keeps every test from handing a null module to the resource functions, and the
  // message names the path that failed to load.
  void SetUp() override { ASSERT_NE(module_, nullptr) << "cannot load " << TANDOR_UPDATE_EXE; }

  // The bytes of a resource; empty span when it is missing.
  static std::span<const uint8_t> Bytes(const wchar_t* type, const wchar_t* name) {
    const HRSRC found = ::FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    const HGLOBAL loaded = ::LoadResource(module_, found);
    const auto* data = static_cast<const uint8_t*>(::LockResource(loaded));
    if (data == nullptr) return {};
    return {data, ::SizeofResource(module_, found)};
  }
  // Checks only that an entry with this integer id exists under the type; its contents are not
  // read.
  static bool Has(const wchar_t* type, int id) {
    return ::FindResourceW(module_, MAKEINTRESOURCEW(id), type) != nullptr;
  }

  // Shared by every test of the suite, set in SetUpTestSuite and cleared in TearDownTestSuite.
  static HMODULE module_;
};

HMODULE ProgramResourcesTest::module_ = nullptr;

TEST_F(ProgramResourcesTest, PackageFilesAreFoundUnderTheirIdsByteForByte) {
  // The package files sit under a custom resource type named by kPackageResourceType, widened here
  // for the W functions.
  const std::wstring type = win32::WideFromUtf8(kPackageResourceType);
  for (const PackageFile& file : kPackageFiles) {
    // Names the current package file in any failure raised inside the loop.
    SCOPED_TRACE(std::string(file.name));
    const HRSRC found = ::FindResourceW(module_, MAKEINTRESOURCEW(file.resource_id), type.c_str());
    ASSERT_NE(found, nullptr);
    const std::vector<uint8_t> expected =
        FileBytes(std::filesystem::path(TANDOR_PACKAGE_DIR) / std::string(file.name));
    // Without this check, a missing source file and an empty resource would compare equal below.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(::SizeofResource(module_, found), expected.size());
    const std::span<const uint8_t> bytes = Bytes(type.c_str(), MAKEINTRESOURCEW(file.resource_id));
    // The four-iterator form of std::equal also fails when the two lengths differ.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end()));
  }
}

TEST_F(ProgramResourcesTest, StringTableHoldsEveryTextOfTheProgramsTable) {
  for (const UiStringEntry& entry : UiStringTable()) {
    SCOPED_TRACE(entry.id);
    const wchar_t* text = nullptr;
    // With a zero length LoadStringW hands out a read-only pointer to the text and its length.
    const int length =
        ::LoadStringW(module_, static_cast<UINT>(entry.id), reinterpret_cast<wchar_t*>(&text), 0);
    // LoadStringW returns 0 when the id has no entry in the table.
    ASSERT_GT(length, 0);
    // Entries in a string table carry no terminating null, so the string is built from the
    // returned length.
    EXPECT_EQ(std::wstring(text, static_cast<size_t>(length)), win32::WideFromUtf8(entry.text));
  }
}

TEST_F(ProgramResourcesTest, DialogIconAndBitmapAreFoundUnderTheirIds) {
  EXPECT_TRUE(Has(RT_DIALOG, kMainDialogTemplate));
  EXPECT_TRUE(Has(RT_GROUP_ICON, TANDOR_IDI_MAIN));
  EXPECT_TRUE(Has(RT_BITMAP, TANDOR_IDB_BANNER));
}

// The shell shows a program's first icon group.
TEST_F(ProgramResourcesTest, DialogIconIsTheProgramsFirstIcon) {
  // Stays 0 when the module has no icon group at all, which fails the final comparison.
  int first = 0;
  ::EnumResourceNamesW(
      module_, RT_GROUP_ICON,
      [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out) -> BOOL {
        *reinterpret_cast<int*>(out) = IS_INTRESOURCE(name) ? LOWORD(name) : -1;
        // Returning FALSE stops the enumeration after the first name, so only the first group is
        // ever recorded.
        return FALSE;
      },
      reinterpret_cast<LONG_PTR>(&first));
  // The return value of EnumResourceNamesW is not checked; only the id the callback recorded is
  // compared.
  EXPECT_EQ(first, TANDOR_IDI_MAIN);
}

TEST_F(ProgramResourcesTest, ManifestAsksForCommonControls6DpiAwarenessAndNoElevation) {
  // A program's manifest is stored under id 1; if it is missing, the span is empty, the string is
  // empty and every search below fails.
  const std::span<const uint8_t> bytes = Bytes(RT_MANIFEST, MAKEINTRESOURCEW(1));
  const std::string manifest(bytes.begin(), bytes.end());
  // Only this first check prints the whole manifest when it fails.
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos)
      << manifest;
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
  EXPECT_NE(manifest.find("<dpiAware"), std::string::npos);
  EXPECT_NE(manifest.find("<dpiAwareness"), std::string::npos);
}

TEST_F(ProgramResourcesTest, VersionInformationCarriesTheProjectVersion) {
  const std::span<const uint8_t> bytes = Bytes(RT_VERSION, MAKEINTRESOURCEW(VS_VERSION_INFO));
  ASSERT_FALSE(bytes.empty());
  // VerQueryValueW wants a writable copy of the block.
  std::vector<uint8_t> block(bytes.begin(), bytes.end());
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  // The root path "\\" returns the fixed file information block.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  // The signature confirms that the block really is a VS_FIXEDFILEINFO before its version fields
  // are read.
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  // Major and minor share dwFileVersionMS, high word then low word, and the patch is the high word
  // of dwFileVersionLS; for 2.5.1, dwFileVersionMS is 0x00020005 and the fourth part is not
  // checked.
  EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), TANDOR_VERSION_MAJOR);
  EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), TANDOR_VERSION_MINOR);
  EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), TANDOR_VERSION_PATCH);
  wchar_t* name = nullptr;
  // Only the string block keyed 000004B0 is searched; if the strings are kept under any other
  // language and code page key, this lookup fails.
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\StringFileInfo\\000004B0\\OriginalFilename",
                               reinterpret_cast<void**>(&name), &size));
  EXPECT_STREQ(name, L"TandorUpdate.exe");
}

}  // namespace
}  // namespace tandor
