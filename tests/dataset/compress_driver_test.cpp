// The compression driver cPKCompClass and its memory blocks (cHugePtr).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/streams/TStream.h"
#include "dataset/compress/cHugePtr.h"
#include "dataset/compress/cPKCompClass.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A fixed seed makes the bytes the same on every run. Random bytes barely pack, and the tests use
// that to force failures.
Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// One line repeated, so the data packs well.
Bytes TextBytes(size_t n) {
  static const std::string kLine = "Fliesenarbeiten Bad OG, Wandfliesen 20x25 weiss, verfugt;\r\n";
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(kLine[i % kLine.size()]);
  return b;
}

// Before DoCompress or DoExpand runs, the error is kErrNotRun and the result is the input buffer
// itself with its length.
TEST(PkCompDriver, NothingRunYetAnswers21AndTheInput) {
  Bytes input = TextBytes(100);
  cPKCompClass driver(input.data(), 0, 100);
  EXPECT_EQ(driver.GetCompError(), cPKCompClass::kErrNotRun);
  EXPECT_EQ(driver.GetResultBuf(), input.data());
  EXPECT_EQ(driver.GetResultSize(), 100u);
}

TEST(PkCompDriver, CompressAndExpand) {
  Bytes input = TextBytes(5000);
  cPKCompClass packer(input.data(), 0, 5000);
  ASSERT_EQ(packer.DoCompress(), 0);
  ASSERT_LT(packer.GetResultSize(), 1000u);
  const uint8_t* packed = packer.GetResultBuf();
  EXPECT_EQ(packed[0], 0);  // binary literals
  EXPECT_EQ(packed[1], 6);  // 4096-byte dictionary
  // The packed bytes are copied so the unpacker works on memory of its own rather than on packer's
  // result.
  Bytes packedCopy(packed, packed + packer.GetResultSize());

  // The second argument gives the size the expanded result is expected to have.
  cPKCompClass unpacker(packedCopy.data(), 5000, static_cast<uint32_t>(packedCopy.size()));
  ASSERT_EQ(unpacker.DoExpand(), 0);
  ASSERT_EQ(unpacker.GetResultSize(), 5000u);
  EXPECT_EQ(std::memcmp(unpacker.GetResultBuf(), input.data(), 5000), 0);
}

TEST(PkCompDriver, AsciiModeThroughSetDefCompArt) {
  Bytes input = TextBytes(2000);
  cPKCompClass packer(input.data(), 0, 2000);
  // SetDefCompArt answers the previous mode: 0 the first time, and 1 once it has been set.
  EXPECT_EQ(packer.SetDefCompArt(1), 0u);
  EXPECT_EQ(packer.SetDefCompArt(1), 1u);
  ASSERT_EQ(packer.DoCompress(), 0);
  EXPECT_EQ(packer.GetResultBuf()[0], 1);
}

// On failure the result falls back to the input, both pointer and length.
TEST(PkCompDriver, TooSmallOutputAnswers20AndTheInput) {
  Bytes input = RandomBytes(1000, 1);
  cPKCompClass driver(input.data(), 0, 1000);  // output size = input size: random data does not fit
  EXPECT_EQ(driver.DoCompress(), cPKCompClass::kErrOutputFull);
  EXPECT_EQ(driver.GetCompError(), cPKCompClass::kErrOutputFull);
  EXPECT_EQ(driver.GetResultBuf(), input.data());
  EXPECT_EQ(driver.GetResultSize(), 1000u);
}

// DoExpand returns the library's own result code for damaged input instead of raising an
// exception.
TEST(PkCompDriver, DamagedInputAnswersTheLibraryResult) {
  const uint8_t badMode[] = {0x07, 0x06, 0x00, 0x00};
  cPKCompClass mode(badMode, 100, sizeof badMode);
  EXPECT_EQ(mode.DoExpand(), 2);
  const uint8_t cut[] = {0x00, 0x06, 0x82};
  cPKCompClass data(cut, 100, sizeof cut);
  EXPECT_EQ(data.DoExpand(), 3);
  // As on other failures, the result is the input, here its three bytes.
  EXPECT_EQ(data.GetResultSize(), 3u);
}

// SwapResult hands the packed block's handle and address to the caller, so they outlive the
// driver. The caller then frees the handle with HugeFree.
TEST(PkCompDriver, SwapResultHandsTheOutputOver) {
  Bytes input = TextBytes(3000);
  THugeHandle handle = nullptr;
  uint8_t* address = nullptr;
  uint32_t size = 0;
  {
    cPKCompClass driver(input.data(), 0, 3000);
    ASSERT_EQ(driver.DoCompress(), 0);
    size = driver.GetResultSize();
    driver.SwapResult(handle, address);
  }
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(address, handle->data.get());
  uint32_t length = 3000;
  Bytes back(3000);
  // length goes in as the room in back and comes out as the expanded length; size is the packed
  // length.
  EXPECT_TRUE(cPKCompClass::doPKExpand(address, back.data(), length, size));
  EXPECT_EQ(back, input);
  HugeFree(handle);

  // After an error nothing is exchanged.
  Bytes random = RandomBytes(500, 2);
  // 500 random bytes do not fit into output of their own size, so DoCompress fails.
  cPKCompClass failing(random.data(), 0, 500);
  ASSERT_NE(failing.DoCompress(), 0);
  THugeHandle none = nullptr;
  uint8_t* noAddress = nullptr;
  failing.SwapResult(none, noAddress);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(noAddress, nullptr);
}

TEST(PkCompDriver, ClassLevelPackAndUnpack) {
  Bytes data = TextBytes(4000);
  Bytes buffer = data;
  uint32_t newLength = 0;
  // Packs in place in buffer and answers the packed length in newLength.
  ASSERT_TRUE(cPKCompClass::doPKCompress(buffer.data(), 4000, newLength));
  ASSERT_LT(newLength, 4000u);

  Bytes target(4000, 0xEE);
  uint32_t length = 4000;
  // length goes in as the room in target and comes back as the number of bytes produced.
  ASSERT_TRUE(cPKCompClass::doPKExpand(buffer.data(), target.data(), length, newLength));
  EXPECT_EQ(length, 4000u);
  EXPECT_EQ(target, data);

  // A larger expected length is fine (the result is shorter).
  length = 5000;
  Bytes roomy(5000);
  // With 5000 bytes of room, length comes back as the 4000 bytes produced.
  ASSERT_TRUE(cPKCompClass::doPKExpand(buffer.data(), roomy.data(), length, newLength));
  EXPECT_EQ(length, 4000u);

  // A result longer than expected: false, the target untouched, and the
  // length of the result after the error (the packed length).
  Bytes small(100, 0xEE);
  length = 100;
  EXPECT_FALSE(cPKCompClass::doPKExpand(buffer.data(), small.data(), length, newLength));
  EXPECT_EQ(length, newLength);
  EXPECT_EQ(small, Bytes(100, 0xEE));

  // Random data does not pack: false, the buffer unchanged.
  Bytes random = RandomBytes(300, 3);
  Bytes copy = random;
  EXPECT_FALSE(cPKCompClass::doPKCompress(copy.data(), 300, newLength));
  EXPECT_EQ(copy, random);
}

// ---------------------------------------------------------------------------
// cHugePtr

TEST(HugePtr, ReallocWithoutHandleRaises) {
  // pCreate wraps an address without a handle, and Realloc needs a handle, so Realloc raises
  // EHugePtrNoHnd.
  uint8_t bytes[16] = {};
  auto view = cHugePtr::pCreate(bytes, sizeof bytes);
  try {
    view->Realloc(32);
    FAIL() << "no exception";
  } catch (const EHugePtrNoHnd& e) {
    EXPECT_STREQ(e.ClassName(), "EHugePtrNoHnd");
    EXPECT_STREQ(e.what(), "Keine Handle alloziert in cHugePtr.CheckHandle");
  }
  // Without a size, Size has nothing to report and raises too; with a size it answers 16.
  auto unsized = cHugePtr::pCreate(bytes);
  EXPECT_THROW(unsized->Size(), EHugePtrNoHnd);
  EXPECT_EQ(view->Size(), 16);
}

// StreamCreate copies from the current position to the end, 10 - 4 = 6 bytes, into a block it
// owns, and then puts the position back.
TEST(HugePtr, StreamCreateKeepsThePosition) {
  TMemoryStream stream;
  const char text[] = "0123456789";
  stream.WriteBuffer(text, 10);
  stream.SetPosition(4);
  auto block = cHugePtr::StreamCreate(stream);
  EXPECT_EQ(stream.Position(), 4);
  EXPECT_TRUE(block->OwnsMemory());
  ASSERT_EQ(block->Size(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block->GetZeroBasedPtr()), 6), "456789");
}

// aCreate allocates a zeroed block that it owns. Create from a handle, hCreate and pCreate make
// views that own nothing, so dropping them leaves the memory alive.
TEST(HugePtr, OnlyAllocatedBlocksAreOwned) {
  auto owner = cHugePtr::aCreate(8);
  EXPECT_TRUE(owner->OwnsMemory());
  EXPECT_EQ(owner->Size(), 8);
  EXPECT_EQ(Bytes(owner->GetZeroBasedPtr(), owner->GetZeroBasedPtr() + 8), Bytes(8, 0));
  {
    auto byHandle = cHugePtr::Create(owner->Handle());
    auto shared = cHugePtr::hCreate(*owner);
    uint8_t local[4] = {};
    auto byAddress = cHugePtr::pCreate(local, 4);
    EXPECT_FALSE(byHandle->OwnsMemory());
    EXPECT_FALSE(shared->OwnsMemory());
    EXPECT_FALSE(byAddress->OwnsMemory());
    EXPECT_EQ(byHandle->Size(), 8);
    // Writes through the view land in owner's memory.
    byHandle->CopyData("ab", 2);
  }
  // The views are gone, the block is still there (an address sanitizer run
  // would report a use after free otherwise).
  EXPECT_EQ(owner->GetZeroBasedPtr()[0], 'a');
  EXPECT_EQ(owner->GetZeroBasedPtr()[1], 'b');
}

// Offsets count from the start of the block: writing xyz at 3 fills 3..5, and GetPtr is the base
// plus 3.
TEST(HugePtr, PositionsCopiesAndRangeChecks) {
  auto block = cHugePtr::aCreate(10);
  block->SetNewOffset(3);
  block->CopyData("xyz", 3);
  EXPECT_EQ(block->GetPtr(), block->GetZeroBasedPtr() + 3);
  block->Increment(1);
  char out[3] = {};
  // Increment moved the offset to 4, so it is set back to 3 before reading.
  block->SetNewOffset(3);
  block->GetCopyOfData(out, 3);
  EXPECT_EQ(std::string(out, 3), "xyz");

  // At offset 8, three bytes would end at 11, past the 10-byte block; a negative offset is refused
  // too.
  block->SetNewOffset(8);
  EXPECT_THROW(block->CopyData("abc", 3), EHugePtr);
  EXPECT_THROW(block->GetCopyOfData(out, 3), EHugePtr);
  block->SetNewOffset(-1);
  EXPECT_THROW(block->CopyData("a", 1), EHugePtr);
}

TEST(HugePtr, ReallocKeepsContentsAndAddPtrGrows) {
  auto block = cHugePtr::aCreate(4);
  block->CopyData("abcd", 4);
  // Growing keeps the four bytes and zero-fills the two new ones.
  block->Realloc(6);
  EXPECT_EQ(block->Size(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block->GetZeroBasedPtr()), 6), std::string("abcd\0\0", 6));

  auto tail = cHugePtr::aCreate(5);
  tail->CopyData("12345", 5);
  block->SetNewOffset(4);
  // AddPtr writes tail's 5 bytes at offset 4, grows the block to 4 + 5 = 9 and leaves the offset
  // at the end.
  block->AddPtr(*tail);
  EXPECT_EQ(block->Offset(), 9);
  EXPECT_EQ(block->Size(), 9);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block->GetZeroBasedPtr()), 9), "abcd12345");
}

TEST(HugePtr, SwapAndClear) {
  auto block = cHugePtr::aCreate(4);
  THugeHandle other = HugeAlloc(2);
  THugeHandle handle = other;
  uint8_t* address = other->data.get();
  int64_t size = 2;
  THugeHandle mine = block->Handle();
  // Swap exchanges handle, address and size. The block takes the 2-byte other, and the caller gets
  // back the old 4-byte handle and its size.
  block->Swap(handle, address, size);
  EXPECT_EQ(block->Handle(), other);
  EXPECT_EQ(block->Size(), 2);
  EXPECT_EQ(handle, mine);
  EXPECT_EQ(size, 4);
  // The block still owns what it holds now and frees it at its end; the
  // caller frees the block it was given.
  HugeFree(handle);

  // The block now holds address, and the view only wraps it. Clear(false) leaves the view
  // unassigned.
  auto view = cHugePtr::pCreate(address, 4);
  view->Clear(false);
  EXPECT_FALSE(view->IsAssigned());
}

}  // namespace
