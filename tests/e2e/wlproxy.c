/* A stand-in for what a compositor offers that headless sway cannot offer
 * here, for the Wayland tests: a proxy on the Wayland wire between clients
 * and sway. Each client is started by the proxy, as a locker that hosts a
 * saver starts it: through `sh -c COMMAND` with a connected socket in
 * WAYLAND_SOCKET and neither WAYLAND_DISPLAY nor DISPLAY; the proxy
 * connects to sway for it and passes the messages both ways, except that
 *   --hide I1,I2,...  the globals of those interfaces are never announced
 *                     (a locker's nested compositor has no wl_seat and no
 *                     xdg_wm_base);
 *   --per-output      client K (from 0) sees the K-th wl_output alone (the
 *                     locker starts one saver for every output);
 *   --instances N     N clients (default 1);
 *   --listen PATH     instead: one client, COMMAND through `sh -c` with
 *                     WAYLAND_DISPLAY=PATH (and no DISPLAY), and every
 *                     connection made to PATH proxied (a saver of several
 *                     monitors makes one a process).
 * Commands on stdin, one a line:
 *   hide   frame callbacks are no longer answered (held back, with their
 *          delete_id), as a compositor does for surfaces it does not show
 *          (under an ext-session-lock); show  answers what was held and
 *          goes on as before
 *   off    every wlr output power object of every client is told mode off
 *          (headless sway refuses to turn its outputs off); on  mode on
 *   close  every client's connection is closed (the locker's unlock)
 * It prints "ready" once the clients are started, "layer C ID L" and "size
 * C ID W H" for the layer surface ID of connection C (its layer and the
 * size configured, with "ms T" since the start), and "exit K CODE" (or "exit K
 * signal S") when client K ends, and ends when all have.
 *
 *   wlproxy UPSTREAM-SOCKET [--hide LIST] [--per-output] [--instances N] COMMAND
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { K_NONE, K_REGISTRY, K_FRAME, K_POWER_MANAGER, K_POWER, K_COMPOSITOR, K_SURFACE, K_LAYER_SHELL, K_LAYER };
#define MAXID 65536
#define MAXFDS 28
#define BUF (1 << 20)

struct dir {
  int from, to;
  unsigned char buf[BUF];
  size_t len;
  int fds[64];
  int nfds;
};

struct conn {
  int open;
  struct dir c2s, s2c;
  unsigned char kind[MAXID];
  uint32_t hidden[256];
  int nhidden;
  int outputs_seen;
  /* held messages, server to client */
  unsigned char held[BUF];
  size_t held_len;
};

static char **hide_list;
static int nhide, per_output, instances = 1, holding, nconns;
static struct conn *conns[64];
static pid_t pids[64];
static struct timespec start;

static long ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (t.tv_sec - start.tv_sec) * 1000 + (t.tv_nsec - start.tv_nsec) / 1000000;
}
static int index_of(struct conn *c) {
  for (int i = 0; i < nconns; i++)
    if (conns[i] == c) return i;
  return -1;
}

static int hidden_interface(const char *iface) {
  for (int i = 0; i < nhide; i++)
    if (strcmp(hide_list[i], iface) == 0) return 1;
  return 0;
}

static void send_all(int fd, const unsigned char *p, size_t n, int *fds, int nfds) {
  while (n > 0 || nfds > 0) {
    struct iovec iov = {(void *)p, n};
    char cbuf[CMSG_SPACE(sizeof(int) * MAXFDS)];
    struct msghdr m = {0};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    int k = nfds > MAXFDS ? MAXFDS : nfds;
    if (k > 0) {
      m.msg_control = cbuf;
      m.msg_controllen = CMSG_SPACE(sizeof(int) * k);
      struct cmsghdr *c = CMSG_FIRSTHDR(&m);
      c->cmsg_level = SOL_SOCKET;
      c->cmsg_type = SCM_RIGHTS;
      c->cmsg_len = CMSG_LEN(sizeof(int) * k);
      memcpy(CMSG_DATA(c), fds, sizeof(int) * k);
    }
    ssize_t w = sendmsg(fd, &m, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < k; i++) close(fds[i]);
    memmove(fds, fds + k, sizeof(int) * (nfds - k));
    nfds -= k;
    p += w;
    n -= (size_t)w;
  }
}

static uint32_t word(const unsigned char *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}

/* Client to server: note the objects the filters follow. */
static void client_message(struct conn *c, const unsigned char *m, uint32_t size) {
  uint32_t id = word(m), op = word(m + 4) & 0xffff;
  const unsigned char *a = m + 8;
  if (id == 1 && op == 1 && size >= 12) { /* wl_display.get_registry */
    uint32_t n = word(a);
    if (n < MAXID) c->kind[n] = K_REGISTRY;
    return;
  }
  if (id >= MAXID) return;
  switch (c->kind[id]) {
  case K_REGISTRY:
    if (op == 0 && size >= 20) { /* bind(name, interface, version, id) */
      uint32_t len = word(a + 4);
      const char *iface = (const char *)(a + 8);
      uint32_t padded = (len + 3) & ~3u;
      if (8 + 8 + padded + 8 > size) return;
      uint32_t n = word(a + 8 + padded + 4);
      if (n >= MAXID) return;
      if (strcmp(iface, "zwlr_output_power_manager_v1") == 0) c->kind[n] = K_POWER_MANAGER;
      else if (strcmp(iface, "zwlr_layer_shell_v1") == 0) c->kind[n] = K_LAYER_SHELL;
      else if (strcmp(iface, "wl_compositor") == 0) c->kind[n] = K_COMPOSITOR;
      else c->kind[n] = K_NONE;
    }
    break;
  case K_COMPOSITOR:
    if (op == 0 && size >= 12 && word(a) < MAXID) c->kind[word(a)] = K_SURFACE;
    break;
  case K_SURFACE:
    if (op == 3 && size >= 12 && word(a) < MAXID) c->kind[word(a)] = K_FRAME;
    break;
  case K_LAYER_SHELL:
    /* get_layer_surface(id, surface, output, layer, namespace) */
    if (op == 0 && size >= 24 && word(a) < MAXID) {
      c->kind[word(a)] = K_LAYER;
      printf("layer %d %u %u ms %ld\n", index_of(c), word(a), word(a + 12), ms());
    }
    break;
  case K_POWER_MANAGER:
    if (op == 0 && size >= 12 && word(a) < MAXID) c->kind[word(a)] = K_POWER;
    break;
  }
}

static void hold(struct conn *c, const unsigned char *m, uint32_t size) {
  if (c->held_len + size > sizeof c->held) return;
  memcpy(c->held + c->held_len, m, size);
  c->held_len += size;
}

/* Server to client: 1 to pass the message on, 0 when it is dropped or held. */
static int server_message(struct conn *c, const unsigned char *m, uint32_t size) {
  uint32_t id = word(m), op = word(m + 4) & 0xffff;
  const unsigned char *a = m + 8;
  if (id == 1 && op == 1 && size >= 12) { /* wl_display.delete_id */
    uint32_t n = word(a);
    if (n < MAXID && c->kind[n] == K_FRAME && holding) {
      hold(c, m, size);
      return 0;
    }
    /* Any object's id is free for the client's next new object: a power
     * object it destroyed (told "failed") may come back as anything. */
    if (n < MAXID) c->kind[n] = K_NONE;
    return 1;
  }
  if (id >= MAXID) return 1;
  if (c->kind[id] == K_REGISTRY && op == 0 && size >= 16) { /* global(name, interface, version) */
    uint32_t name = word(a);
    const char *iface = (const char *)(a + 8);
    int hide = hidden_interface(iface);
    if (!hide && per_output && strcmp(iface, "wl_output") == 0) hide = c->outputs_seen++ != index_of(c);
    if (hide && c->nhidden < 256) c->hidden[c->nhidden++] = name;
    return !hide;
  }
  if (c->kind[id] == K_REGISTRY && op == 1 && size >= 12) { /* global_remove(name) */
    for (int i = 0; i < c->nhidden; i++)
      if (c->hidden[i] == word(a)) return 0;
    return 1;
  }
  if (c->kind[id] == K_LAYER && op == 0 && size >= 20)
    printf("size %d %u %u %u ms %ld\n", index_of(c), id, word(a + 4), word(a + 8), ms());
  if (c->kind[id] == K_FRAME && op == 0 && holding) {
    hold(c, m, size);
    return 0;
  }
  return 1;
}

/* Reads what is there and passes on the whole messages. */
static int pump(struct conn *c, struct dir *d, int to_server) {
  char cbuf[CMSG_SPACE(sizeof(int) * MAXFDS)];
  struct iovec iov = {d->buf + d->len, sizeof d->buf - d->len};
  struct msghdr m = {0};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = cbuf;
  m.msg_controllen = sizeof cbuf;
  ssize_t r = recvmsg(d->from, &m, MSG_CMSG_CLOEXEC);
  if (r < 0 && errno == EINTR) return 1;
  if (r <= 0) return 0;
  for (struct cmsghdr *h = CMSG_FIRSTHDR(&m); h; h = CMSG_NXTHDR(&m, h))
    if (h->cmsg_level == SOL_SOCKET && h->cmsg_type == SCM_RIGHTS) {
      int n = (int)((h->cmsg_len - CMSG_LEN(0)) / sizeof(int));
      memcpy(d->fds + d->nfds, CMSG_DATA(h), sizeof(int) * n);
      d->nfds += n;
    }
  d->len += (size_t)r;
  unsigned char out[BUF];
  size_t olen = 0, pos = 0;
  while (d->len - pos >= 8) {
    uint32_t size = word(d->buf + pos + 4) >> 16;
    if (size < 8 || d->len - pos < size) break;
    const unsigned char *msg = d->buf + pos;
    int pass = 1;
    if (to_server) client_message(c, msg, size);
    else pass = server_message(c, msg, size);
    if (pass) {
      memcpy(out + olen, msg, size);
      olen += size;
    }
    pos += size;
  }
  memmove(d->buf, d->buf + pos, d->len - pos);
  d->len -= pos;
  send_all(d->to, out, olen, d->fds, d->nfds);
  d->nfds = 0;
  return 1;
}

static void close_conn(struct conn *c) {
  if (!c->open) return;
  c->open = 0;
  close(c->c2s.from);
  close(c->s2c.from);
}

static void power_all(uint32_t mode) {
  for (int i = 0; i < nconns; i++) {
    struct conn *c = conns[i];
    if (!c->open) continue;
    for (uint32_t id = 2; id < MAXID; id++)
      if (c->kind[id] == K_POWER) {
        uint32_t msg[3] = {id, (12u << 16) | 0u, mode};
        send_all(c->c2s.from, (const unsigned char *)msg, sizeof msg, NULL, 0);
      }
  }
}

static void release_held(void) {
  for (int i = 0; i < nconns; i++) {
    struct conn *c = conns[i];
    if (c->open && c->held_len) send_all(c->c2s.from, c->held, c->held_len, NULL, 0);
    /* the callbacks answered now are gone */
    for (size_t p = 0; p + 12 <= c->held_len;) {
      uint32_t size = word(c->held + p + 4) >> 16;
      if (word(c->held + p) == 1 && word(c->held + p + 8) < MAXID) c->kind[word(c->held + p + 8)] = K_NONE;
      p += size;
    }
    c->held_len = 0;
  }
}

static int add_conn(int client, const char *upstream) {
  int up = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un addr = {.sun_family = AF_UNIX};
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", upstream);
  if (connect(up, (struct sockaddr *)&addr, sizeof addr) != 0) {
    fprintf(stderr, "wlproxy: cannot connect to %s: %s\n", upstream, strerror(errno));
    close(up);
    return 0;
  }
  struct conn *c = calloc(1, sizeof *c);
  c->open = 1;
  c->c2s.from = client;
  c->c2s.to = up;
  c->s2c.from = up;
  c->s2c.to = client;
  conns[nconns++] = c;
  return 1;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: wlproxy UPSTREAM [--hide LIST] [--per-output] [--instances N] COMMAND\n");
    return 2;
  }
  const char *upstream = argv[1], *listen_path = NULL;
  int i = 2;
  for (; i < argc - 1; i++) {
    if (strcmp(argv[i], "--hide") == 0) {
      char *list = strdup(argv[++i]);
      hide_list = calloc(64, sizeof *hide_list);
      for (char *t = strtok(list, ","); t && nhide < 64; t = strtok(NULL, ",")) hide_list[nhide++] = t;
    } else if (strcmp(argv[i], "--per-output") == 0) {
      per_output = 1;
    } else if (strcmp(argv[i], "--instances") == 0) {
      instances = atoi(argv[++i]);
      if (instances < 1 || instances > 64) return 2;
    } else if (strcmp(argv[i], "--listen") == 0) {
      listen_path = argv[++i];
    } else {
      break;
    }
  }
  const char *command = argv[i];
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, NULL, _IOLBF, 0);
  clock_gettime(CLOCK_MONOTONIC, &start);
  int listener = -1;
  if (listen_path) {
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {.sun_family = AF_UNIX};
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", listen_path);
    unlink(listen_path);
    if (bind(listener, (struct sockaddr *)&addr, sizeof addr) != 0 || listen(listener, 16) != 0) {
      fprintf(stderr, "wlproxy: cannot listen on %s: %s\n", listen_path, strerror(errno));
      return 1;
    }
    instances = 1;
  }
  for (int k = 0; k < instances; k++) {
    int sv[2] = {-1, -1};
    if (!listen_path) {
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 1;
      if (!add_conn(sv[0], upstream)) return 1;
    }
    pid_t pid = fork();
    if (pid == 0) {
      unsetenv("DISPLAY");
      if (listen_path) {
        setenv("WAYLAND_DISPLAY", listen_path, 1);
        unsetenv("WAYLAND_SOCKET");
      } else {
        int fd = dup(sv[1]); /* without FD_CLOEXEC */
        char num[16];
        snprintf(num, sizeof num, "%d", fd);
        setenv("WAYLAND_SOCKET", num, 1);
        unsetenv("WAYLAND_DISPLAY");
      }
      execl("/bin/sh", "sh", "-c", command, (char *)NULL);
      _exit(127);
    }
    if (sv[1] >= 0) close(sv[1]);
    pids[k] = pid;
  }
  printf("ready\n");
  int running = instances, stdin_open = 1;
  while (running > 0) {
    struct pollfd p[2 * 64 + 2];
    int n = 0, owner[2 * 64 + 2], which[2 * 64 + 2];
    for (int k = 0; k < nconns; k++)
      if (conns[k]->open) {
        p[n] = (struct pollfd){conns[k]->c2s.from, POLLIN, 0};
        owner[n] = k, which[n++] = 0;
        p[n] = (struct pollfd){conns[k]->s2c.from, POLLIN, 0};
        owner[n] = k, which[n++] = 1;
      }
    int in = -1, lis = -1;
    if (stdin_open) {
      in = n;
      p[n++] = (struct pollfd){0, POLLIN, 0};
    }
    if (listener >= 0 && nconns < 64) {
      lis = n;
      p[n++] = (struct pollfd){listener, POLLIN, 0};
    }
    poll(p, (nfds_t)n, 100);
    for (int j = 0; j < n; j++) {
      if (!p[j].revents) continue;
      if (j == lis) {
        int fd = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
        if (fd >= 0 && !add_conn(fd, upstream)) close(fd);
        continue;
      }
      if (j == in) {
        char line[64];
        if (!fgets(line, sizeof line, stdin)) {
          stdin_open = 0;
          continue;
        }
        if (strncmp(line, "hide", 4) == 0) holding = 1;
        else if (strncmp(line, "show", 4) == 0) holding = 0, release_held();
        else if (strncmp(line, "off", 3) == 0) power_all(0);
        else if (strncmp(line, "on", 2) == 0) power_all(1);
        else if (strncmp(line, "close", 5) == 0)
          for (int k = 0; k < nconns; k++) close_conn(conns[k]);
        printf("done %s", line);
        continue;
      }
      struct conn *c = conns[owner[j]];
      if (!c->open) continue;
      if (!pump(c, which[j] ? &c->s2c : &c->c2s, !which[j])) close_conn(c);
    }
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0)
      for (int k = 0; k < instances; k++)
        if (pids[k] == pid) {
          if (WIFEXITED(status)) printf("exit %d %d\n", k, WEXITSTATUS(status));
          else printf("exit %d signal %d\n", k, WTERMSIG(status));
          if (!listen_path) close_conn(conns[k]);
          running--;
        }
  }
  if (listen_path) unlink(listen_path);
  return 0;
}
