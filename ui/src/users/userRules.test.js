import { describe, expect, it } from 'vitest'
import {
  lastLoginText,
  matches,
  minLength8,
  optionalEmail,
  optionalUsername,
  profileTitle,
  required,
  requiredAsTyped,
  requiredSignIn,
  setupData,
  signInTarget,
  stepProgress,
  userFormData,
  username,
} from './userRules'
import { errorText } from './userService'

const USERNAME_MSG = '3–30 karakter: huruf, angka, titik, garis bawah, atau strip (tanpa spasi)'

describe('field rules', () => {
  it.each([
    ['required refuses blank', required, '   ', 'Wajib diisi'],
    ['required takes text', required, ' a ', true],
    ['required counts absent as empty', required, undefined, 'Wajib diisi'],
    ['as typed lets spaces pass', requiredAsTyped, '        ', true],
    ['as typed refuses empty', requiredAsTyped, '', 'Wajib diisi'],
    ['sign-in required refuses false', requiredSignIn, false, 'This field is required'],
    ['sign-in required refuses empty list', requiredSignIn, [], 'This field is required'],
    ['sign-in required refuses blank', requiredSignIn, '  ', 'This field is required'],
    ['username of 2 characters', username, 'ab', USERNAME_MSG],
    ['username with a space', username, 'ab c', USERNAME_MSG],
    ['username trimmed', username, '  a.b_c-1 ', true],
    ['username of 31 characters', username, 'a'.repeat(31), USERNAME_MSG],
    ['optional username empty', optionalUsername, '  ', true],
    ['optional username short', optionalUsername, 'ab', '3–30 karakter: huruf, angka, titik, garis bawah, atau strip'],
    ['e-mail empty', optionalEmail, '', true],
    ['e-mail plain', optionalEmail, ' a@b.co ', true],
    ['e-mail with one letter after the dot', optionalEmail, 'a@b.c', 'Format email tidak valid'],
    ['e-mail with a later dot that fits', optionalEmail, 'a@b.c.id', true],
    ['e-mail without @', optionalEmail, 'ab.com', 'Format email tidak valid'],
    ['e-mail with two @', optionalEmail, 'a@b@c.com', 'Format email tidak valid'],
    ['minimum 8 counts spaces', minLength8, '        ', true],
    ['minimum 8 refuses 7', minLength8, '1234567', 'Minimal 8 karakter'],
    ['minimum 8 counts UTF-16 units', minLength8, '😀😀😀😀', true],
  ])('%s', (_name, rule, value, expected) => {
    expect(rule(value)).toBe(expected)
  })

  it('match compares with the current password exactly', () => {
    let password = 'rahasia123'
    const rule = matches(() => password)
    expect(rule('rahasia123')).toBe(true)
    expect(rule('rahasia123 ')).toBe('Konfirmasi password tidak sama')
    password = 'lain'
    expect(rule('rahasia123')).toBe('Konfirmasi password tidak sama')
  })
})

describe('errorText', () => {
  it.each([
    ['Password salah', undefined, 'Password salah'],
    [new Error('Gagal'), 'x', 'Gagal'],
    [new Error(''), 'Login gagal', 'Login gagal'],
    [{}, undefined, 'Terjadi kesalahan'],
    [null, 'Setup gagal', 'Setup gagal'],
  ])('%o with fallback %o shows %o', (error, fallback, expected) => {
    expect(errorText(error, fallback)).toBe(expected)
  })
})

describe('sign-in target', () => {
  it.each([
    ['/master/user', '/master/user'],
    ['http://x/evil', '/'],
    [undefined, '/'],
    [['/a'], '/'],
  ])('%o goes to %o', (to, expected) => {
    expect(signInTarget(to)).toBe(expected)
  })
})

describe('first-run setup', () => {
  it('sends empty optional fields as null, trims the names and keeps the password as typed', () => {
    const data = setupData(
      { nama_toko: ' Toko Maju ', alamat: '  ', telepon: '' },
      { nama: ' Budi ', username: ' budi ', email: ' ', password: ' rahasia123 ' },
    )
    expect(data).toEqual({
      nama_toko: 'Toko Maju',
      alamat: null,
      telepon: null,
      admin_nama: 'Budi',
      admin_username: 'budi',
      admin_email: null,
      admin_password: ' rahasia123 ',
    })
  })

  it('fills the progress bar empty, half and full', () => {
    expect([1, 2, 3].map(stepProgress)).toEqual([0, 50, 100])
  })
})

describe('user dialog', () => {
  it('refuses an account with neither user name nor e-mail', () => {
    expect(userFormData({ name: 'A', username: ' ', email: '', level: 2 }, false)).toEqual({
      error: 'Isi username atau email',
    })
  })

  it('sends the password untrimmed only when adding and an empty e-mail as null', () => {
    const form = { name: ' Sari ', username: 'sari', email: '', level: 2, password: ' rahasia1 ' }
    expect(userFormData(form, true).data).toEqual({ name: 'Sari', username: 'sari', email: null, level: 2, password: ' rahasia1 ' })
    expect(userFormData(form, false).data).toEqual({ name: 'Sari', username: 'sari', email: null, level: 2 })
  })

  it.each([
    ['2026-01-05T08:30:12', '2026-01-05 08:30'],
    ['2026-01-05 08:30:12.123', '2026-01-05 08:30'],
    [null, '—'],
    ['', '—'],
  ])('last sign-in %o shows %o', (value, expected) => {
    expect(lastLoginText(value)).toBe(expected)
  })

  it.each([
    [{ name: 'Budi', username: 'b' }, 'Budi'],
    [{ name: '', username: 'budi' }, 'budi'],
    [{ name: '', username: null }, 'User'],
    [null, 'User'],
  ])('profile title of %o is %o', (user, expected) => {
    expect(profileTitle(user)).toBe(expected)
  })
})
