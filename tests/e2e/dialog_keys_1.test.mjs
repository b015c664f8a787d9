// The first half of the menu's screens: see dialog_keys.mjs.
import { dialogKeyTests } from './dialog_keys.mjs'

dialogKeyTests(0, 2)
