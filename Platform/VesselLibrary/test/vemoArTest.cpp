/*
 * Tests for the ar handle's reference counting, which is kept in the shared arBase::counter
 * registry keyed by object address and guarded by arBase::counterLock. Each test makes objects,
 * then copies, moves and assigns handles, and reads the registry's count for the address to see
 * how many handles refer to it. Probe reports through a borrowed int when the last handle deletes
 * its object. The tests also cover null handles, a destructor that throws, a copy made on another
 * thread while the lock is held, and trees and iterators, which are counted in the same registry.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "vemoVesselTreeTestHelpers.h"

namespace vemo
{
namespace
{
// Reads the registry's count for an address without inserting one. An address with no entry reads
// as 0, as it does once the last handle has erased it.
std::int32_t
registered(const void * p)
{
  auto it = arBase::counter.find(const_cast<void *>(p));
  return it == arBase::counter.end() ? 0 : it->second;
}

/** Counts its destructions, to see when a handle deletes. */
struct Probe
{
  explicit Probe(int & deaths)
    : deaths(deaths)
  {
  }
  ~Probe() { ++deaths; }
  // A reference, so the count outlives the Probe that increments it.
  int & deaths;
};

TEST(ArHandle, CountsCopiesAndDeletesWithTheLastHandle)
{
  int deaths = 0;
  auto * probe = new Probe(deaths);
  {
    ar<Probe> first(probe);
    EXPECT_EQ(registered(probe), 1);
    {
      ar<Probe> second(first);
      ar<Probe> third;
      third = second;
      EXPECT_EQ(registered(probe), 3);
      EXPECT_EQ(first.useCount(), 3);
    }
    EXPECT_EQ(registered(probe), 1);
    EXPECT_EQ(deaths, 0) << "a second handle going away must keep the object";
  }
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(arBase::counter.count(probe), 0u) << "the registry entry is erased with the object";
}

TEST(ArHandle, AssignmentOfTheHeldPointerChangesNothing)
{
  int deaths = 0;
  auto * probe = new Probe(deaths);
  ar<Probe> handle(probe);
  // Self-assignment, both from the raw pointer and from the handle itself, must neither add nor
  // drop a reference, so the count stays 1.
  handle = probe;
  handle = handle;
  EXPECT_EQ(registered(probe), 1);
  ar<Probe> other(handle);
  handle = std::move(other);
  EXPECT_EQ(registered(probe), 1) << "moving a handle onto one holding the same object drops one reference";
  EXPECT_EQ(deaths, 0);
  handle = nullptr;
  EXPECT_EQ(deaths, 1);
}

TEST(ArHandle, ReassignmentReleasesTheOldObject)
{
  int deaths = 0;
  ar<Probe> handle(new Probe(deaths));
  handle = new Probe(deaths);
  EXPECT_EQ(deaths, 1);
  ar<Probe> moved(std::move(handle));
  EXPECT_TRUE(handle.isNull());
  EXPECT_EQ(moved.useCount(), 1) << "a move hands the reference over";
}

TEST(ArHandle, ComparesByIdentityNotContent)
{
  ar<Vessel> a(new Vessel(7));
  ar<Vessel> b(new Vessel(7));
  ar<Vessel> a2(a);
  EXPECT_TRUE(a == a2);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(ar<Vessel>() == ar<Vessel>());
}

TEST(ArHandle, NullHandlesAreNotCounted)
{
  const auto before = arBase::counter.size();
  {
    ar<Vessel> a;
    ar<Vessel> b(a);
    ar<Vessel> c(nullptr);
  }
  EXPECT_EQ(arBase::counter.size(), before);
  EXPECT_EQ(arBase::counter.count(nullptr), 0u);
}

struct ThrowingOnDelete
{
  // noexcept(false) lets the throw leave the destructor instead of terminating the program, so the
  // handle's delete meets an exception.
  virtual ~ThrowingOnDelete() noexcept(false) { throw 1; }
};

TEST(ArHandle, ReportsADeletionThatThrowsAndGoesOn)
{
  auto * object = new ThrowingOnDelete();
  ::testing::internal::CaptureStdout();
  {
    ar<ThrowingOnDelete> handle(object);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "konte nicht gel\xF6scht werden\n");
  EXPECT_EQ(arBase::counter.count(object), 0u);
}

// A worker thread and the GUI thread count their handles in the one
// registry: a copy waits while another thread holds the registry's lock, and
// counts once it is free.
TEST(ArHandle, CountingWaitsForTheRegistrysLock)
{
  int deaths = 0;
  ar<Probe> first(new Probe(deaths));
  std::atomic<bool> copied{ false };
  std::thread worker;
  {
    std::unique_lock<std::mutex> held(arBase::counterLock);
    worker = std::thread(
      [&]()
      {
        ar<Probe> second(first);
        copied = true;
      });
    // The sleep gives the worker time to reach the copy. A copy that did not wait for the lock
    // would set copied before the block ends and releases it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(copied.load()) << "the copy counted while the registry was locked";
  }
  worker.join();
  EXPECT_TRUE(copied.load());
  EXPECT_EQ(first.useCount(), 1) << "the worker's copy is counted and released";
  EXPECT_EQ(deaths, 0);
}

TEST(ArHandle, TreesAndIteratorsShareTheRegistry)
{
  treetest::SmallTree t;
  EXPECT_EQ(registered(t.tree.getPointer()), 1);
  EXPECT_EQ(registered(t.A.getPointer()), 2) << "the fixture's handle and the node's value";
  VesselTreeIteratorHandle it(t.tree->preorderIterator());
  EXPECT_EQ(registered(it.getPointer()), 1);
  const VesselHandle first = it->next();
  EXPECT_EQ(registered(t.R.getPointer()), 3) << "next() hands out a new handle";
}
} // namespace
} // namespace vemo
