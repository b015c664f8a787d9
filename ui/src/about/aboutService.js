// Commands of the About screen, one function each.
import { invoke } from '@/shell/bridge'

export const getAppInfo = () => invoke('db_get_app_info')
export const openLogsDir = () => invoke('db_open_logs_dir')
export const exportDiagnostics = (actorId, path) => invoke('db_export_diagnostics', { actorId, path })
