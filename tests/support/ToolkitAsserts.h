#pragma once

// Makes a failed toolkit assertion fail the running test instead of opening a
// dialog that nobody answers.
void failTestsOnToolkitAsserts();
