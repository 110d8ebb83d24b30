// A process that runs until the file named by its first argument exists
// (at most 20 seconds): the process-list tests look for it by name.
#include <unistd.h>

#include <sys/stat.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  struct stat st;
  for (int i = 0; i < 20000; ++i) {
    if (stat(argv[1], &st) == 0) return 0;
    usleep(1000);
  }
  return 1;
}
