// A CUPS scheduler of the test's own, on a socket in a temporary folder, with
// raw queues that write every job whole to a file. The program under test
// reaches it through CUPS_SERVER, so a receipt goes through the real print
// command and the real print system without a printer attached.
import { spawn } from 'node:child_process'
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

const CUPSD = '/usr/sbin/cupsd'
const CUPS_EXEC = '/usr/lib/cups/daemon/cups-exec'

// The scheduler's own file device needs filters a bare scheduler lacks: this
// backend copies each job to "<folder>/job-<id>.bin", renamed in place once whole.
const BACKEND = `#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct testfile "Unknown" "Test file"'; exit 0; fi
dir="\${DEVICE_URI#testfile:}"
if [ -n "$6" ]; then cat "$6" > "$dir/job-$1.part"; else cat > "$dir/job-$1.part"; fi
mv "$dir/job-$1.part" "$dir/job-$1.bin"
`

// Starts the scheduler with one raw queue per name; answers
// { env, jobs(queue), stop() } where `env` points a program at it.
export async function startPrivateCups(queues) {
  if (!existsSync(CUPSD) || !existsSync(CUPS_EXEC)) {
    throw new Error(`e2e: ${CUPSD} is missing (bash tools/setup.sh installs it)`)
  }
  const root = mkdtempSync(join(tmpdir(), 'orven-e2e-cups-'))
  const socket = join(root, 'cups.sock')
  for (const sub of ['spool/tmp', 'cache', 'state', 'ppd', 'bin/backend', 'bin/daemon', ...queues.map(q => `out/${q}`)]) {
    mkdirSync(join(root, sub), { recursive: true })
  }
  symlinkSync(CUPS_EXEC, join(root, 'bin/daemon/cups-exec'))
  writeFileSync(join(root, 'bin/backend/testfile'), BACKEND, { mode: 0o755 })
  // The jobs run as an unprivileged user: spool and output folders are theirs too.
  chmodSync(join(root, 'spool'), 0o777)
  for (const q of queues) chmodSync(join(root, 'out', q), 0o777)
  chmodSync(root, 0o711)
  writeFileSync(
    join(root, 'cupsd.conf'),
    `Listen ${socket}\nLogLevel warn\nBrowsing No\nDefaultAuthType None\n` +
      '<Location />\nOrder allow,deny\nAllow all\n</Location>\n<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n',
  )
  writeFileSync(
    join(root, 'cups-files.conf'),
    [
      `ServerBin ${root}/bin`,
      `ServerRoot ${root}`,
      `RequestRoot ${root}/spool`,
      `TempDir ${root}/spool/tmp`,
      `CacheDir ${root}/cache`,
      `StateDir ${root}/state`,
      `ErrorLog ${root}/error_log`,
      `AccessLog ${root}/access_log`,
      `PageLog ${root}/page_log`,
      '',
    ].join('\n'),
  )
  // A queue without a driver file is a raw queue: the bytes reach the device untouched.
  writeFileSync(
    join(root, 'printers.conf'),
    queues
      .map(q => `<Printer ${q}>\nInfo ${q}\nDeviceURI testfile:${join(root, 'out', q)}\nState Idle\nAccepting Yes\nShared No\n</Printer>\n`)
      .join(''),
  )
  const child = spawn(CUPSD, ['-f', '-c', join(root, 'cupsd.conf'), '-s', join(root, 'cups-files.conf')], {
    stdio: 'ignore',
  })
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise(r => child.once('exit', r))
      child.kill('SIGTERM')
      await ended
    }
    rmSync(root, { recursive: true, force: true })
  }
  for (let i = 0; i < 100 && !existsSync(socket); i++) await new Promise(r => setTimeout(r, 100))
  if (!existsSync(socket)) {
    const log = existsSync(join(root, 'error_log')) ? readFileSync(join(root, 'error_log'), 'utf8') : ''
    await stop()
    throw new Error(`cupsd did not open its socket:\n${log}`)
  }
  return {
    env: { CUPS_SERVER: socket },
    // The finished jobs of a queue, oldest first, as byte buffers.
    jobs(queue) {
      const dir = join(root, 'out', queue)
      return readdirSync(dir)
        .filter(f => /^job-\d+\.bin$/.test(f))
        .sort((a, b) => Number(a.slice(4, -4)) - Number(b.slice(4, -4)))
        .map(f => readFileSync(join(dir, f)))
    },
    stop,
  }
}
