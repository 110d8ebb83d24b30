# Read by ctest after the discovered engine tests (see CMakeLists.txt here).
#
# Each multi-process stress run keeps four busy worker processes: it counts
# as four of ctest's slots, and only one runs at a time, so that under
# `ctest -j` they do not starve each other (or the tests beside them). On a
# machine busy with other work a run takes minutes: its time-out is above
# the harness's own hang guard (eight lock time-outs, 480 s).
foreach(test IN ITEMS FourWritersKeepEveryCommittedChange AWriterKilledAtRandomLosesNothingOfTheOthers
                     AFileDamagedFromOutsideIsRefusedAndReorganised)
  set_tests_properties("Modes/StressTest.${test}/Local  # GetParam() = false"
                       "Modes/StressTest.${test}/Network  # GetParam() = true"
                       PROPERTIES RESOURCE_LOCK engine_stress PROCESSORS 4 TIMEOUT 900)
endforeach()
# The local stress run with the machine-wide objects removed every 300 ms.
set_tests_properties("StressRemovalTest.ObjectsRemovedFromSharedMemoryEvery300MillisecondsLoseNothing"
                     PROPERTIES RESOURCE_LOCK engine_stress PROCESSORS 4 TIMEOUT 900)
set_tests_properties("StressElsewhereTest.AWriterOnAnotherWorkstationKilledAtRandomLeavesNothingBehind"
                     PROPERTIES RESOURCE_LOCK engine_stress PROCESSORS 4 TIMEOUT 900)
# Twenty-five programs registering at once: never beside a stress run, whose
# workers would hold the machine's cores past the programs' login period.
set_tests_properties("RegistrationLoadTest.ManyProgramsRegisteringAtOnceEachGetTheirSlotAndCount"
                     PROPERTIES RESOURCE_LOCK engine_stress PROCESSORS 4)
# The two-user tests run as the same test users and clear the machine-wide
# objects those users own before and after: never two of them at once.
set_tests_properties("SharedUsersTest.TwoUsersWithRootsOfTheirOwnShareOneLockTable"
                     "SharedUsersTest.ARegistrationThatCannotWriteItsSlotFails"
                     PROPERTIES RESOURCE_LOCK engine_test_users)
# The free-page chain shapes at length keep fourteen programs busy on two
# processors for a minute or two: never beside a stress run.
set_tests_properties("Local/FreeChainLocalTest.RecordLocksAtLengthOnTwoProcessors/Local  # GetParam() = false"
                     "Local/FreeChainLocalTest.ProgramsChangingAFileAtLengthOnTwoProcessors/Local  # GetParam() = false"
                     PROPERTIES RESOURCE_LOCK engine_stress PROCESSORS 2 TIMEOUT 900)
