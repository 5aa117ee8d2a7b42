// The page's strings, English and Simplified Chinese, one UCS-2 block per string ID from 1 up.
// The Chinese texts are given as code units: 0xFFF1 starts a run of wide (two-cell) glyphs and
// 0xFFF0 ends it, and those control characters belong to the string values.
#include <uefi_kit/hii_package_builder.h>

#include "page_packages.h"
#include "page_string_ids.h"

using namespace hii_package_builder;

namespace {

constexpr const CHAR16 *kEnglish[] = {
    u"English",
    u"",
    u"Volume",
    u"SATA Information",
    u"Onboard SATA Information",
    u"SATA Port 0",
    u"[Not Installed]",
    u"[None]",
    u"SATA Port 1",
    u"[Not Installed]",
    u"[None]",
};

constexpr CHAR16 kZhLanguageName[] = {0xFFF1, 0x4E2D, 0x6587, 0xFFF0, 0};  // 中文
constexpr CHAR16 kZhEmpty[] = {0};
constexpr CHAR16 kZhVolume[] = {0xFFF1, 0x5BB9, 0x91CF, 0xFFF0, 0};  // 容量
constexpr CHAR16 kZhTitle[] = {0x0053, 0x0041, 0x0054, 0x0041, 0xFFF1, 0x4FE1, 0x606F, 0xFFF0, 0};  // SATA信息
constexpr CHAR16 kZhHelp[] = {0xFFF1, 0x677F, 0x8F7D, 0xFFF0, 0x0053, 0x0041, 0x0054,
                              0x0041, 0xFFF1, 0x4FE1, 0x606F, 0xFFF0, 0};  // 板载SATA信息
constexpr CHAR16 kZhPort0[] = {0x0053, 0x0041, 0x0054, 0x0041, 0xFFF1, 0x7AEF, 0x53E3, 0x0030, 0xFFF0, 0};  // SATA端口0
constexpr CHAR16 kZhPort1[] = {0x0053, 0x0041, 0x0054, 0x0041, 0xFFF1, 0x7AEF, 0x53E3, 0x0031, 0xFFF0, 0};  // SATA端口1
constexpr CHAR16 kZhNotInstalled[] = {0xFFF1, 0x005B, 0x672A, 0x8FDE, 0x63A5, 0x005D, 0xFFF0, 0};  // [未连接]
constexpr CHAR16 kZhNone[] = {0xFFF1, 0x005B, 0x65E0, 0x005D, 0xFFF0, 0};  // [无]

constexpr const CHAR16 *kChinese[] = {
    kZhLanguageName, kZhEmpty, kZhVolume,       kZhTitle, kZhHelp,         kZhPort0,
    kZhNotInstalled, kZhNone,  kZhPort1,        kZhNotInstalled, kZhNone,
};

static_assert(ARRAY_SIZE(kEnglish) == STR_SATA_PORT1_VOLUME);
static_assert(ARRAY_SIZE(kChinese) == STR_SATA_PORT1_VOLUME);

constexpr VOID DescribeStringPackage(PackageSink &Sink, const CHAR8 *Language, const CHAR16 *const *Texts) {
  UINTN At = BeginStringPackage(Sink, Language, STR_LANGUAGE_NAME);
  for (UINTN Index = 0; Index < STR_SATA_PORT1_VOLUME; Index++) {
    StringUcs2(Sink, Texts[Index]);
  }
  EndStringPackage(Sink, At);
}

constexpr VOID DescribeEnglish(PackageSink &Sink) { DescribeStringPackage(Sink, "en-US", kEnglish); }
constexpr VOID DescribeChinese(PackageSink &Sink) { DescribeStringPackage(Sink, "zh-Hans", kChinese); }

constexpr VOID DescribeStringArray(PackageSink &Sink) {
  UINTN At = BeginPackageArray(Sink);
  DescribeEnglish(Sink);
  DescribeChinese(Sink);
  EndPackageArray(Sink, At);
}

static_assert(MeasureDescription<DescribeEnglish>() == 320, "en-US string package");
static_assert(MeasureDescription<DescribeChinese>() == 228, "zh-Hans string package");

constexpr auto kStringArray = BuildPackageArray<DescribeStringArray>();
static_assert(sizeof(kStringArray.Bytes) == SATA_PAGE_STRINGS_SIZE, "string package array");
// The length prefix counts the whole array.
static_assert(kStringArray.Bytes[0] == (SATA_PAGE_STRINGS_SIZE & 0xFF) &&
              kStringArray.Bytes[1] == (SATA_PAGE_STRINGS_SIZE >> 8));

}  // namespace

const UINT8 *const SataPortPageStrings = kStringArray.Bytes;
