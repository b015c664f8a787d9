// One of the four shards of the menu's screens: see dialog_keys.mjs.
import { dialogKeyTests } from './dialog_keys.mjs'

dialogKeyTests(1, 4)
