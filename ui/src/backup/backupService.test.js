import { beforeEach, describe, expect, it, vi } from 'vitest'
import { invoke } from '@/shell/bridge'
import * as Backup from './backupService'

vi.mock('@/shell/bridge', () => ({ invoke: vi.fn(async () => null) }))

beforeEach(() => vi.clearAllMocks())

describe('backup commands', () => {
  it.each([
    [() => Backup.backupNow(3), 'db_backup_now', { actorId: 3, destDir: null }],
    [() => Backup.backupPack(3), 'db_backup_pack', { actorId: 3, destDir: null, withMedia: true, password: null, useSavedPassword: false }],
    [() => Backup.backupPack(3, { destDir: '', password: '' }), 'db_backup_pack', { actorId: 3, destDir: null, withMedia: true, password: null, useSavedPassword: false }],
    [() => Backup.inspectBackup('/a.orvenbak', ''), 'db_inspect_backup', { path: '/a.orvenbak', password: null }],
    [() => Backup.restoreBackup(3, '/a.db'), 'db_restore_backup', { actorId: 3, path: '/a.db', password: null }],
    [() => Backup.setSecondaryDir(3, ''), 'db_backup_set_secondary', { actorId: 3, dir: null }],
    [() => Backup.csvImport(3, 'member', '/m.csv'), 'db_csv_import', { actorId: 3, entity: 'member', path: '/m.csv', mode: 'skip' }],
    [() => Backup.csvExport(3, 'penjualan', '/p.csv', '', '2026-12-31'), 'db_csv_export', { actorId: 3, entity: 'penjualan', path: '/p.csv', dateStart: null, dateEnd: '2026-12-31' }],
  ])('%#: sends %s with its defaults', async (call, name, args) => {
    await call()
    expect(invoke).toHaveBeenCalledWith(name, args)
  })

  it.each([
    ['Backup ini dienkripsi (PERLU_KATA_SANDI)', true, false],
    [new Error('PERLU_KATA_SANDI'), true, false],
    ['Kata sandi salah, atau berkas backup rusak', false, true],
    ['File backup tidak ditemukan', false, false],
    [undefined, false, false],
  ])('tells the password refusals apart: %s', (error, needs, wrong) => {
    expect(Backup.needsBackupPassword(error)).toBe(needs)
    expect(Backup.isWrongBackupPassword(error)).toBe(wrong)
  })
})
