// What the misbehaving test image does, chosen by a memory word of the board.
#pragma once

#define MISBEHAVE_COMMAND_WORD 0x10000000ULL

enum {
  MisbehaveNothing = 0,
  MisbehaveStackGuard = 1,        // the stack-guard failure path
  MisbehaveDoubleFree = 2,
  MisbehaveLeakAndFail = 3,       // keeps a pool block and fails its entry point
  MisbehaveStayForReadyToBoot = 4,  // waits for ReadyToBoot and unloads without closing its event
  MisbehaveUnansweredRead = 5,
  MisbehaveLeakWhenEventFails = 6,  // clean when CreateEventEx works; keeps a block when it fails
  MisbehaveFreeInstalledInterface = 7,  // installs an interface held in pool, then frees the block
  MisbehaveFailWithOwnInterface = 8,    // installs an interface of its own data and fails its entry point
  MisbehaveReturnAtRaisedTpl = 9,       // raises to TPL_NOTIFY and returns without restoring
};
